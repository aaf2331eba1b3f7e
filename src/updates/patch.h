// The update record and update lists of the reader and sorter; only this
// module looks inside a Patch.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>

struct Patch;

// One node of an update list: a full update ID split into base and revision.
struct PatchListEntry {
  std::string id;
  std::string base;
  int revision = 0;
  Patch* patch = nullptr;  // not owned: the record this node stands for, or null
};

// Nodes are appended at the tail, so a list keeps insertion order.
using PatchList = std::list<PatchListEntry>;

// One update as read from its pkginfo files.
struct Patch {
  std::string path;               // directory, or archive path with ".jar"
  std::optional<std::string> id;  // none until a QELM_PATCHID= line is read
  std::string base;
  int revision = 0;
  PatchList requires_;  // one node per base, highest revision named
  PatchList obsoletes;  // kept the same way
  bool visited = false;
  std::optional<std::string> properties;  // the last QELM_PATCH_PROPERTIES= value
};

inline constexpr const char* PKGINFO = "pkginfo";

// context names the file an ID came from, for the message about a malformed ID.
PatchListEntry newpatchlistentry(const char* context, const std::string& id);
void patchlistaddid(const char* context, PatchList* list, const std::string& id);
// Adds every ID of a text whose IDs are separated by runs of spaces.
void patchlistaddids(const char* context, PatchList* list, const std::string& text);
void patchlistaddpatch(const char* context, PatchList* list, Patch* record);

// The record of the update in directory, with path name; null (after a
// warning) when no package of it has a pkginfo file carrying its ID.
std::unique_ptr<Patch> readpatchdir(const std::string& name, const std::string& directory);
// The record of the update archive whose update directory inside is name.
std::unique_ptr<Patch> readpatchjar(const std::string& archive, const std::string& name);
// 1 when the file was opened and read, 0 when there is none (it or its
// directory is missing); one that exists but cannot be opened ends the process
// with the system's error and status 125.
int readpkginfo(Patch* record, const std::string& file);
void patchsetid(const char* file, Patch* record, const std::string& id);

// Ends the process with the system's error after path when the system
// refused path for its length: status 125 when it was formed from an update's
// metadata, 126 when from the command line.
void refuseOverlongPath(int status, const std::string& path);

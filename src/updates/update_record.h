// The update record and update lists of the reader and sorter; only this
// module looks inside a UpdateRecord.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updates/update_error.h"
#include "updates/update_id.h"
#include "updates/update_sort.h"

struct UpdateRecord;

// One node of an update list.
struct SortEntry {
  UpdateId id;
  UpdateRecord* record = nullptr;  // not owned: the record this node stands for, or null
};

// Nodes are appended at the tail, so a list keeps insertion order.
using SortList = std::vector<SortEntry>;

// One update as read from its pkginfo files.
struct UpdateRecord {
  std::string path;               // directory, or archive path with ".jar"
  std::optional<UpdateId> id;  // none until a QELM_PATCHID= line is read
  SortList requirements;  // one node per base, highest revision named
  SortList obsoletes;  // kept the same way
  bool visited = false;
  std::optional<std::string> properties;  // the last QELM_PATCH_PROPERTIES= value
};

inline constexpr const char* kPkginfoName = "pkginfo";

// context names the file an ID came from, for the message about a malformed ID.
UpdateStatus addIdToList(const char* context, SortList* list, const std::string& id);
// Adds every ID of a text whose IDs are separated by runs of spaces.
UpdateStatus addIdsToList(const char* context, SortList* list, const std::string& text);

// A record read, or null for an update left out (after a warning); or the
// error that stopped the reading.
using ReadUpdate = UpdateResult<std::unique_ptr<UpdateRecord>>;

// The record of the update in directory, with path name; null (after a
// warning) when no package of it has a pkginfo file carrying its ID.
ReadUpdate readUpdateDirectory(const std::string& name, const std::string& directory);
// A descriptor of the update directory for listing it, as opendir opens one;
// -1 with errno set when it cannot be opened as a directory.
int openUpdateDirectory(const std::string& directory);
// The same as readUpdateDirectory for the update directory at path, open as
// fd (from openUpdateDirectory), which it closes.
ReadUpdate readOpenedUpdateDirectory(const std::string& directory, int fd);
// The record of the update archive whose update directory inside is name,
// from the members extract gives.
ReadUpdate readUpdateArchive(const std::string& archive, const std::string& name, const ArchiveExtractor& extract);
// True when the file was opened and read, false when there is none (it or its
// directory is missing); one that exists but cannot be opened is malformed
// metadata (status 125) with the system's error.
UpdateResult<bool> readPkginfo(UpdateRecord* record, const std::string& file);
UpdateStatus setUpdateId(const char* file, UpdateRecord* record, const std::string& id);

// The system's error after path when the system refused path for its length
// (errno): status 125 when it was formed from an update's metadata, 126 when
// from the command line.
UpdateStatus overlongPathError(int status, const std::string& path);

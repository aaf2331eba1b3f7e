// The installed-update inventory: the host's installed-revision report
// ("instlist -p"), parsed line by line with a strict grammar into one record
// per installed update, in report order.
#pragma once

#include <cstdio>
#include <list>
#include <string>
#include <vector>

struct InstalledUpdateEntry;

// One update ID of a record's lists.
struct UpdateListEntry {
  std::string id;
  std::string base;
  int revision = 0;
  InstalledUpdateEntry* entry = nullptr;  // the installed record it stands for, not owned
};

struct InstalledUpdateEntry {
  std::string id;
  std::string base;
  int revision = 0;
  std::vector<UpdateListEntry> obsoletes;
  std::vector<UpdateListEntry> requirements;  // "requires"; each entry's record is set by resolve
  std::vector<UpdateListEntry> incompatibles;
  std::vector<std::string> packages;
  std::vector<UpdateListEntry> covers;    // filled by resolve
  std::vector<UpdateListEntry> pinnedBy;  // filled by resolve: what must go first
  bool visited = false;                   // set by the removal-order walk
};

// Records in report order; their addresses stay fixed while the list grows.
using Inventory = std::list<InstalledUpdateEntry>;

// Runs the report tool with the caller's current identity and parses its
// output. A line that breaks the grammar, or a report that cannot be started
// or read whole, or whose tool does not exit 0, ends the process with status 127.
Inventory& loadInstalled();
// As loadInstalled, with the report program at path (argument 0 "instlist").
void loadInstalledFromProgram(const char* path, Inventory& inventory);
// The parser on its own: appends the records of the report text read from
// stream. Returns false when the text could not be read whole (errno tells
// why); a grammar error ends the process.
bool loadInstalledFrom(FILE* stream, Inventory& inventory);

InstalledUpdateEntry newInstalledUpdateEntry(const std::string& id);
UpdateListEntry newUpdateListEntry(const std::string& id, InstalledUpdateEntry* entry);

// The update records of the reader and sorter; only this module looks inside
// a UpdateRecord.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/update_error.h"
#include "updates/update_sort.h"

// An update ID as the sorter keeps it: its text, which stays until the
// process ends, split at the first dash. A base of six digits, the form of
// nearly every one, is held as its value too, so that comparing or numbering
// it reads nothing else.
struct SortId {
  static constexpr uint32_t kSixDigits = uint32_t{1} << 31;

  const char* text = nullptr;
  uint32_t baseForm = 0;  // the base's length, or kSixDigits | its value
  int revision = 0;

  bool hasSixDigits() const { return (baseForm & kSixDigits) != 0; }
  uint32_t sixDigitValue() const { return baseForm & ~kSixDigits; }
  uint32_t baseLength() const { return hasSixDigits() ? 6 : baseForm; }
  std::string_view base() const { return {text, baseLength()}; }
  bool sameBase(const SortId& other) const {
    return baseForm == other.baseForm && (hasSixDigits() || base() == other.base());
  }
};

// One node per base, in the order the bases were first named, at the highest
// revision named.
using SortList = std::vector<SortId>;

// An update while the pkginfo files of its packages are read.
struct UpdateDraft {
  std::optional<SortId> id;  // none until a QELM_PATCHID= line is read
  SortList requirements;
  SortList obsoletes;
  std::optional<std::string> properties;  // the last QELM_PATCH_PROPERTIES= value

  void clear() {
    id.reset();
    requirements.clear();
    obsoletes.clear();
    properties.reset();
  }
};

// One update as read, kept until the process ends. Its path is formed from
// the paths its sort was given when it is asked for, while the sort reports.
// The requirements, then the obsoletes and then the text of the properties
// follow the record in memory.
struct UpdateRecord {
  SortId id;
  uint32_t pathAt = 0;
  uint32_t requirementCount = 0;
  uint32_t obsoleteCount = 0;
  bool archive = false;  // read from the archive at the path with ".jar"
  bool hasProperties = false;
  bool visited = false;

  const SortId* lists() const { return reinterpret_cast<const SortId*>(this + 1); }
  std::span<const SortId> requirements() const { return {lists(), requirementCount}; }
  std::span<const SortId> obsoletes() const { return {lists() + requirementCount, obsoleteCount}; }
  // The last QELM_PATCH_PROPERTIES= value, or null when there was none.
  const char* properties() const {
    return hasProperties ? reinterpret_cast<const char*>(lists() + requirementCount + obsoleteCount) : nullptr;
  }
};
static_assert(sizeof(UpdateRecord) % alignof(SortId) == 0);
static_assert(sizeof(UpdateRecord) == 32, "a record of every update is kept: it stays small");

inline constexpr const char* kPkginfoName = "pkginfo";

// The ID split and its text kept; one without a dash is malformed metadata
// (status 125) of context, the file it came from.
UpdateResult<SortId> keptUpdateId(const char* context, std::string_view id);
// context names the file an ID came from, for the message about a malformed ID.
UpdateStatus addIdToList(const char* context, SortList* list, std::string_view id);
// Adds every ID of a text whose IDs are separated by runs of spaces.
UpdateStatus addIdsToList(const char* context, SortList* list, std::string_view text);
// The record of a draft whose ID was read, kept until the process ends.
UpdateRecord* keptRecord(const UpdateDraft& draft);

// A record read, or null for an update left out (after a warning); or the
// error that stopped the reading. Its path is left for the caller to set.
using ReadUpdate = UpdateResult<UpdateRecord*>;

// The record of the update in directory; null (after a warning) when no
// package of it has a pkginfo file carrying its ID.
ReadUpdate readUpdateDirectory(const std::string& directory);
// A descriptor of the update directory for listing it, as opendir opens one;
// -1 with errno set when it cannot be opened as a directory.
int openUpdateDirectory(const std::string& directory);
// The same as readUpdateDirectory for the update directory open as fd (from
// openUpdateDirectory), which it closes.
ReadUpdate readOpenedUpdateDirectory(const std::string& directory, int fd);
// The record of the update archive whose update directory inside is name,
// from the members extract gives.
ReadUpdate readUpdateArchive(const std::string& archive, const std::string& name, const ArchiveExtractor& extract);
// True when the file was opened and read, false when there is none (it or its
// directory is missing); one that exists but cannot be opened is malformed
// metadata (status 125) with the system's error.
UpdateResult<bool> readPkginfo(UpdateDraft* draft, const std::string& file);
UpdateStatus setUpdateId(const char* file, UpdateDraft* draft, std::string_view id);

// The system's error after path when the system refused path for its length
// (errno): status 125 when it was formed from an update's metadata, 126 when
// from the command line.
UpdateStatus overlongPathError(int status, const std::string& path);

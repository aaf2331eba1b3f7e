// The pkginfo reader: whatever a package's pkginfo file holds, the record it
// leaves is consistent, or the reading is refused as malformed metadata, and
// no run ends inside the reader.
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "updates/update_record.h"

namespace {

// The base of a kept ID is its text up to the first dash.
bool splitAtFirstDash(const SortId& id) {
  const std::string text = id.text;
  return text.find('-') == id.baseLength();
}

void checkList(const SortList& list) {
  std::set<std::string_view> bases;
  for (const SortId& id : list) {
    fuzz::require(bases.insert(id.base()).second, "a list holds one node per base");
    fuzz::require(splitAtFirstDash(id), "a node's base is its ID up to the first dash");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::catchErrorExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file;
  const std::string& path = file.hold(fuzz::text(data, size));
  UpdateDraft record;
  std::optional<UpdateResult<bool>> read;
  const int status = fuzz::runToErrorExit([&] { read = readPkginfo(&record, path); });
  fuzz::require(status == -1, "the reader never ends the run");
  if (!read->ok()) {
    fuzz::require(read->error().status == kExitBadMetadata, "a pkginfo file is refused only as malformed metadata");
    return 0;
  }
  fuzz::require(read->value(), "an open pkginfo file is read");
  if (record.id) {
    fuzz::require(strchr(record.id->text, '/') == nullptr, "an update ID names no other directory");
    fuzz::require(splitAtFirstDash(*record.id), "the base is the ID up to the first dash");
  }
  checkList(record.requirements);
  checkList(record.obsoletes);
  return 0;
}

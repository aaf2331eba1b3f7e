// The pkginfo reader: whatever a package's pkginfo file holds, the record it
// leaves is consistent, or the reading is refused as malformed metadata, and
// no run ends inside the reader.
#include <optional>
#include <set>

#include "fuzz_support.h"
#include "updates/update_record.h"

namespace {

void checkList(const SortList& list) {
  std::set<std::string> bases;
  for (const SortEntry& entry : list) {
    fuzz::require(bases.insert(entry.id.base).second, "a list holds one node per base");
    fuzz::require(entry.id.text.compare(0, entry.id.base.size() + 1, entry.id.base + "-") == 0,
                  "a node's base is its ID up to the first dash");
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
  UpdateRecord record;
  std::optional<UpdateResult<bool>> read;
  const int status = fuzz::runToErrorExit([&] { read = readPkginfo(&record, path); });
  fuzz::require(status == -1, "the reader never ends the run");
  if (!read->ok()) {
    fuzz::require(read->error().status == kExitBadMetadata, "a pkginfo file is refused only as malformed metadata");
    return 0;
  }
  fuzz::require(read->value(), "an open pkginfo file is read");
  if (record.id) {
    fuzz::require(record.id->text.find('/') == std::string::npos, "an update ID names no other directory");
    fuzz::require(record.id->text.compare(0, record.id->base.size() + 1, record.id->base + "-") == 0,
                  "the base is the ID up to the first dash");
  }
  checkList(record.requirements);
  checkList(record.obsoletes);
  return 0;
}

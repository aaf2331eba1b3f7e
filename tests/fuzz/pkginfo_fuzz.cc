// The pkginfo reader: whatever a package's pkginfo file holds, the record it
// leaves is consistent, or the run ends as malformed metadata.
#include <set>

#include "fuzz_support.h"
#include "updates/update_record.h"

namespace {

void checkList(const SortList& list) {
  std::set<std::string> bases;
  for (const SortEntry& entry : list) {
    fuzz::require(bases.insert(entry.base).second, "a list holds one node per base");
    fuzz::require(entry.id.compare(0, entry.base.size() + 1, entry.base + "-") == 0,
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
  int read = 0;
  const int status = fuzz::runToErrorExit([&] { read = readPkginfo(&record, path); });
  if (status != -1) {
    fuzz::require(status == kExitBadMetadata, "a pkginfo file ends a run only as malformed metadata");
    return 0;
  }
  fuzz::require(read == 1, "an open pkginfo file is read");
  if (record.id) {
    fuzz::require(record.id->find('/') == std::string::npos, "an update ID names no other directory");
    fuzz::require(record.id->compare(0, record.base.size() + 1, record.base + "-") == 0,
                  "the base is the ID up to the first dash");
  }
  checkList(record.requirements);
  checkList(record.obsoletes);
  return 0;
}

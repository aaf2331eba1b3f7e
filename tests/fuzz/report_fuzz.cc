// The installed-update report: any text is either refused as an internal
// error or gives an inventory whose removal order names each update once, and
// no run ends inside the parser.
#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "fuzz_support.h"
#include "updates/resolve.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

bool idsAreUnique(const Inventory& inventory) {
  std::set<std::string> ids;
  for (const InstalledUpdate& record : inventory.records)
    if (!ids.emplace(inventory.text(record.id)).second) return false;
  return true;
}

// The order for the first few records and one ID that is not installed: each
// update at most once, the missing one reported, and the order failed.
void checkRemovalOrder(Inventory& inventory) {
  constexpr const char* kMissing = "999999-99";
  const FlatArray<InstalledUpdate>& records = inventory.records;
  if (!idsAreUnique(inventory) || !std::none_of(records.begin(), records.end(), [&](auto& r) { return inventory.hasText(r.id, kMissing); }))
    return;
  std::vector<std::string> ids;
  for (const InstalledUpdate& record : records) {
    if (ids.size() == 3) break;
    ids.emplace_back(inventory.text(record.id));
  }
  ids.emplace_back(kMissing);
  char* text = nullptr;
  size_t length = 0;
  std::unique_ptr<FILE, FileCloser> out(open_memstream(&text, &length));
  fuzz::require(!printRemovalOrder(inventory, ids, out.get()), "an update that is not installed fails the order");
  out.reset();
  std::istringstream lines(std::string(text, length));
  free(text);
  std::set<std::string> seen;
  int missing = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == std::string(kMissing) + ": not installed") {
      ++missing;
      continue;
    }
    fuzz::require(seen.insert(line).second, "the removal order names each update once");
  }
  fuzz::require(missing == 1, "the update that is not installed is named once");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::catchErrorExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<FILE, FileCloser> stream(fmemopen(const_cast<uint8_t*>(data), size, "r"));
  if (!stream) return 0;
  Inventory inventory;
  const int status = fuzz::runToErrorExit([&] {
    const UpdateStatus read = readInstalled(stream.get(), "the report", inventory);
    if (read) {
      fuzz::require(read->status == kExitInternal, "a report is refused only as an internal error");
      fuzz::require(read->message.compare(0, 9, "expected ") == 0, "a report in memory is read whole");
      return;
    }
    resolve(inventory);
    checkRemovalOrder(inventory);
  });
  fuzz::require(status == -1, "the parser never ends the run");
  return 0;
}

#include "updates/resolve.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <unordered_map>

#include "runtime/terminal_text.h"
#include "updates/inventory_index.h"

namespace {

// The order's lines, gathered and written in large writes: standard output
// is unbuffered.
class OrderWriter {
 public:
  explicit OrderWriter(FILE* out) : out_(out) {}
  ~OrderWriter() { flush(); }
  OrderWriter(const OrderWriter&) = delete;
  OrderWriter& operator=(const OrderWriter&) = delete;

  void line(std::string_view text, std::string_view suffix = {}) {
    pending_ += escapedForTerminal(text);
    pending_ += suffix;
    lineEnd();
  }
  void line(const Inventory& inventory, PackedId id) {
    if (!id.isCommon()) return line(inventory.otherTextOf(id));
    char text[PackedId::kLongestCommon];
    pending_.append(text, id.write(text));
    lineEnd();
  }

 private:
  static constexpr size_t kLargeWrite = 64 * 1024;
  void lineEnd() {
    pending_ += '\n';
    if (pending_.size() >= kLargeWrite) flush();
  }
  void flush() {
    fwrite(pending_.data(), 1, pending_.size(), out_);
    pending_.clear();
  }

  FILE* out_;
  std::string pending_;
};

// Depth-first post-order over the pinners, on a stack of its own so that a
// chain as long as the inventory does not exhaust the process stack; the
// pinners of the records on the path stand one after the other in a second
// stack. The flag is set on entry, so a cycle ends where it closes and each
// update is written once per run.
void printWithPinners(Inventory& inventory, RecordNumber start, OrderWriter& out) {
  struct Visit {
    RecordNumber record;
    size_t pinnersFirst;
    size_t nextPinner;
  };
  std::vector<bool>& visited = inventory.visited;
  if (visited[start]) return;
  visited[start] = true;
  std::vector<RecordNumber> pinners;
  std::vector<Visit> path;
  const auto enter = [&](RecordNumber record) {
    path.push_back({record, pinners.size(), pinners.size()});
    appendPinners(inventory, record, pinners);
  };
  enter(start);
  while (!path.empty()) {
    Visit& current = path.back();
    if (current.nextPinner == pinners.size()) {
      out.line(inventory, inventory.records[current.record].id);
      pinners.resize(current.pinnersFirst);
      path.pop_back();
      continue;
    }
    const RecordNumber pinner = pinners[current.nextPinner++];
    if (visited[pinner]) continue;
    visited[pinner] = true;
    enter(pinner);
  }
}

// The first record of each of the IDs, by one pass that writes each record's
// ID out and looks it up among them.
std::unordered_map<std::string_view, RecordNumber> firstOfEach(const Inventory& inventory,
                                                              const std::vector<std::string>& ids) {
  std::unordered_map<std::string_view, RecordNumber> byId;
  for (const std::string& id : ids) byId.try_emplace(id, kNoRecord);
  char text[PackedId::kLongestCommon];
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) {
    const PackedId id = inventory.records[r].id;
    const std::string_view written = id.isCommon() ? std::string_view(text, id.write(text)) : inventory.otherTextOf(id);
    if (const auto found = byId.find(written); found != byId.end() && found->second == kNoRecord) found->second = r;
  }
  return byId;
}

// A few IDs are looked up by one pass each, comparing the IDs as numbers.
constexpr size_t kIdsLookedUpByPass = 8;

RecordNumber firstWithId(const Inventory& inventory, std::string_view id) {
  const std::optional<PackedId> common = PackedId::common(id);
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) {
    const PackedId held = inventory.records[r].id;
    if (common ? held == *common : !held.isCommon() && inventory.otherTextOf(held) == id) return r;
  }
  return kNoRecord;
}

}  // namespace

void resolve(Inventory& inventory) { inventory.index = std::make_shared<const InventoryIndex>(inventory); }

std::vector<RecordNumber> satisfyingRecords(const Inventory& inventory, const InstalledUpdate& record) {
  std::vector<RecordNumber> satisfying;
  for (uint32_t i = record.requirements, end = inventory.requirementsEnd(record); i < end; ++i)
    satisfying.push_back(inventory.index->satisfying(i));
  return satisfying;
}

void appendPinners(const Inventory& inventory, RecordNumber record, std::vector<RecordNumber>& out) {
  const size_t first = out.size();
  inventory.index->appendCovering(out, record);
  inventory.index->appendRequirers(out, record);
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()), out.end());
}

bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out) {
  const bool byPass = ids.size() <= kIdsLookedUpByPass;
  const auto byId = byPass ? std::unordered_map<std::string_view, RecordNumber>{} : firstOfEach(inventory, ids);
  inventory.visited.resize(inventory.records.size());
  OrderWriter writer(out);
  bool allInstalled = true;
  for (const std::string& id : ids) {
    const RecordNumber record = byPass ? firstWithId(inventory, id) : byId.at(id);
    if (record != kNoRecord) {
      printWithPinners(inventory, record, writer);
    } else {
      writer.line(id, ": not installed");
      allInstalled = false;
    }
  }
  return allInstalled;
}

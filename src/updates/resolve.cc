#include "updates/resolve.h"

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <unordered_map>

#include "runtime/terminal_text.h"
#include "updates/inventory_index.h"

namespace {

UpdateStatus resolveCoversAndRequirements(Inventory& inventory) {
  const InventoryIndex index(inventory);
  inventory.satisfiedBy.resize(inventory.listed.size());
  std::fill(inventory.satisfiedBy.begin(), inventory.satisfiedBy.end(), kNoRecord);
  for (InstalledUpdate& record : inventory.records) {
    record.covers = static_cast<uint32_t>(inventory.links.size());
    index.appendCovers(inventory.links, static_cast<RecordNumber>(&record - inventory.records.begin()));
    if (!fitsInventory(inventory.links.size())) return inventoryTooLarge(inventory.links.size());
    for (uint32_t i = record.requirements; i < record.incompatibles; ++i) inventory.satisfiedBy[i] = index.satisfying(i);
  }
  inventory.coversEnd = static_cast<uint32_t>(inventory.links.size());
  return std::nullopt;
}

// Calls pin(pinned, pinner) for every link, in the order the pinnedBy lists
// keep: by pinner in inventory order, its covers before its requirements.
template <typename Pin>
void forEachPin(const Inventory& inventory, Pin pin) {
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) {
    const InstalledUpdate& record = inventory.records[r];
    for (const RecordNumber covered : inventory.covers(record)) pin(covered, r);
    for (const RecordNumber satisfying : inventory.satisfying(record))
      if (satisfying != kNoRecord) pin(satisfying, r);
  }
}

// Lays every record's pinnedBy out after the covers: counted, placed, and
// filled in order. While it is filled, each record's pinnedBy is where its
// next pinner goes, and so ends where the next record's starts.
UpdateStatus resolvePinnedBy(Inventory& inventory) {
  FlatArray<InstalledUpdate>& records = inventory.records;
  size_t count = 0;
  forEachPin(inventory, [&](RecordNumber pinned, RecordNumber) {
    ++records[pinned].pinnedBy;
    ++count;
  });
  const size_t end = inventory.links.size() + count;
  if (!fitsInventory(end)) return inventoryTooLarge(end);
  auto start = static_cast<uint32_t>(inventory.links.size());
  for (InstalledUpdate& record : records) start += std::exchange(record.pinnedBy, start);
  inventory.links.resize(end);
  forEachPin(inventory, [&](RecordNumber pinned, RecordNumber pinner) { inventory.links[records[pinned].pinnedBy++] = pinner; });
  for (size_t r = records.size(); r-- > 1;) records[r].pinnedBy = records[r - 1].pinnedBy;
  if (!records.empty()) records[0].pinnedBy = inventory.coversEnd;
  return std::nullopt;
}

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

// Depth-first post-order over the pinnedBy links, on a stack of its own so
// that a chain as long as the inventory does not exhaust the process stack.
// The flag is set on entry, so a cycle ends where it closes and each update is
// written once per run.
void printWithPinners(Inventory& inventory, RecordNumber start, OrderWriter& out) {
  struct Visit {
    RecordNumber record;
    uint32_t nextPinner;
  };
  std::vector<bool>& visited = inventory.visited;
  if (visited[start]) return;
  visited[start] = true;
  std::vector<Visit> path{{start, 0}};
  while (!path.empty()) {
    Visit& current = path.back();
    const InstalledUpdate& record = inventory.records[current.record];
    const std::span<const RecordNumber> pinners = inventory.pinnedBy(record);
    if (current.nextPinner == pinners.size()) {
      out.line(inventory, record.id);
      path.pop_back();
      continue;
    }
    const RecordNumber pinner = pinners[current.nextPinner++];
    if (visited[pinner]) continue;
    visited[pinner] = true;
    path.push_back({pinner, 0});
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

UpdateStatus resolve(Inventory& inventory) {
  if (UpdateStatus failed = resolveCoversAndRequirements(inventory)) return failed;
  return resolvePinnedBy(inventory);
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

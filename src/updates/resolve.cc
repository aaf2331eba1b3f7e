#include "updates/resolve.h"

#include <string_view>
#include <unordered_map>

#include "runtime/terminal_text.h"
#include "updates/inventory_index.h"

namespace {

UpdateStatus resolveCoversAndRequirements(Inventory& inventory) {
  const InventoryIndex index(inventory);
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) {
    const auto first = static_cast<uint32_t>(inventory.links.size());
    index.appendCovers(inventory.links, r);
    if (!fitsInventory(inventory.links.size())) return inventoryTooLarge(inventory.links.size());
    InstalledUpdate& record = inventory.records[r];
    record.covers = {first, static_cast<uint32_t>(inventory.links.size()) - first};
    for (const uint32_t i : positions(record.requirements)) inventory.listed[i].record = index.satisfying(i);
  }
  return std::nullopt;
}

// Calls pin(pinned, pinner) for every link, in the order the pinnedBy lists
// keep: by pinner in inventory order, its covers before its requirements.
template <typename Pin>
void forEachPin(const Inventory& inventory, Pin pin) {
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) {
    const InstalledUpdate& record = inventory.records[r];
    for (const RecordNumber covered : inventory.covers(record)) pin(covered, r);
    for (const ListedUpdate& requirement : inventory.requirements(record))
      if (requirement.record != kNoRecord) pin(requirement.record, r);
  }
}

// Each record's count of pinners, left in its pinnedBy; false when one would
// not fit.
bool countPinners(Inventory& inventory) {
  FlatArray<InstalledUpdate>& records = inventory.records;
  bool fits = true;
  forEachPin(inventory, [&](RecordNumber pinned, RecordNumber) {
    uint32_t& count = records[pinned].pinnedBy.count;
    if (fitsInventory(size_t{count} + 1)) {
      ++count;
    } else {
      fits = false;
    }
  });
  return fits;
}

// Lays every record's pinnedBy out after the covers: counted, placed, and
// filled in order.
UpdateStatus resolvePinnedBy(Inventory& inventory) {
  FlatArray<InstalledUpdate>& records = inventory.records;
  if (!countPinners(inventory)) return inventoryTooLarge(kNoRecord);
  size_t start = inventory.links.size();
  for (InstalledUpdate& record : records) {
    if (!fitsInventory(start)) return inventoryTooLarge(start);
    record.pinnedBy.first = static_cast<uint32_t>(start);
    start += record.pinnedBy.count;
    record.pinnedBy.count = 0;
  }
  if (!fitsInventory(start)) return inventoryTooLarge(start);
  inventory.links.resize(start);
  forEachPin(inventory, [&](RecordNumber pinned, RecordNumber pinner) {
    IndexRange& pinners = records[pinned].pinnedBy;
    inventory.links[pinners.first + pinners.count++] = pinner;
  });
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
    pending_ += '\n';
    if (pending_.size() >= kLargeWrite) flush();
  }

 private:
  static constexpr size_t kLargeWrite = 64 * 1024;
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
  if (inventory.records[start].visited) return;
  inventory.records[start].visited = true;
  std::vector<Visit> path{{start, 0}};
  while (!path.empty()) {
    Visit& current = path.back();
    const InstalledUpdate& record = inventory.records[current.record];
    if (current.nextPinner == record.pinnedBy.count) {
      out.line(record.id.text);
      path.pop_back();
      continue;
    }
    const RecordNumber pinner = inventory.pinnedBy(record)[current.nextPinner++];
    if (inventory.records[pinner].visited) continue;
    inventory.records[pinner].visited = true;
    path.push_back({pinner, 0});
  }
}

// The first record of each ID, in inventory order.
std::unordered_map<std::string_view, RecordNumber> firstById(const Inventory& inventory) {
  std::unordered_map<std::string_view, RecordNumber> byId;
  byId.reserve(inventory.records.size());
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) byId.try_emplace(inventory.records[r].id.text, r);
  return byId;
}

// A few IDs are looked up by one pass each, which costs less than a table.
constexpr size_t kIdsLookedUpByPass = 8;

RecordNumber firstWithId(const Inventory& inventory, std::string_view id) {
  for (RecordNumber r = 0; r < inventory.records.size(); ++r)
    if (inventory.records[r].id.text == id) return r;
  return kNoRecord;
}

}  // namespace

UpdateStatus resolve(Inventory& inventory) {
  if (UpdateStatus failed = resolveCoversAndRequirements(inventory)) return failed;
  return resolvePinnedBy(inventory);
}

bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out) {
  const bool byPass = ids.size() <= kIdsLookedUpByPass;
  const auto byId = byPass ? std::unordered_map<std::string_view, RecordNumber>{} : firstById(inventory);
  OrderWriter writer(out);
  bool allInstalled = true;
  for (const std::string& id : ids) {
    RecordNumber record = kNoRecord;
    if (byPass) {
      record = firstWithId(inventory, id);
    } else if (const auto found = byId.find(id); found != byId.end()) {
      record = found->second;
    }
    if (record != kNoRecord) {
      printWithPinners(inventory, record, writer);
    } else {
      writer.line(id, ": not installed");
      allInstalled = false;
    }
  }
  return allInstalled;
}

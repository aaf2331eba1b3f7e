#include "updates/resolve.h"

#include <string_view>
#include <unordered_map>

#include "runtime/terminal_text.h"
#include "updates/inventory_index.h"

namespace {

void resolveCovers(const InventoryIndex& index, InstalledUpdateEntry& record) {
  index.appendBelow(record.covers, record.id.base, record.id.revision);
  for (const UpdateListEntry& obsoleted : record.obsoletes)
    index.appendBelow(record.covers, obsoleted.id.base, obsoleted.id.revision + 1LL);
}

// Every record named in list is pinned by record; unresolved requirements
// add no link.
void resolvePinnedBy(InstalledUpdateEntry& record, const std::vector<UpdateListEntry>& list) {
  for (const UpdateListEntry& node : list)
    if (node.entry != nullptr) node.entry->pinnedBy.push_back(nodeFor(record));
}

void resolveRequires(const InventoryIndex& index, InstalledUpdateEntry& record) {
  for (UpdateListEntry& requirement : record.requirements) requirement.entry = index.satisfying(requirement);
}

void printId(const InstalledUpdateEntry& record, FILE* out) {
  fputs(escapedForTerminal(record.id.text).c_str(), out);
  putc('\n', out);
}

// Depth-first post-order over the pinnedBy links, on a stack of its own so
// that a chain as long as the inventory does not exhaust the process stack.
// The flag is set on entry, so a cycle ends where it closes and each update is
// written once per run.
void printWithPinners(InstalledUpdateEntry& start, FILE* out) {
  struct Visit {
    InstalledUpdateEntry* record;
    size_t nextPinner;
  };
  if (start.visited) return;
  start.visited = true;
  std::vector<Visit> path{{&start, 0}};
  while (!path.empty()) {
    Visit& current = path.back();
    if (current.nextPinner == current.record->pinnedBy.size()) {
      printId(*current.record, out);
      path.pop_back();
      continue;
    }
    InstalledUpdateEntry& pinner = *current.record->pinnedBy[current.nextPinner++].entry;
    if (pinner.visited) continue;
    pinner.visited = true;
    path.push_back({&pinner, 0});
  }
}

// The first record of each ID, in inventory order.
std::unordered_map<std::string_view, InstalledUpdateEntry*> firstById(Inventory& inventory) {
  std::unordered_map<std::string_view, InstalledUpdateEntry*> byId;
  byId.reserve(inventory.size());
  for (InstalledUpdateEntry& record : inventory) byId.try_emplace(record.id.text, &record);
  return byId;
}

// A few IDs are looked up by one pass each, which costs less than a table.
constexpr size_t kIdsLookedUpByPass = 8;

InstalledUpdateEntry* firstWithId(Inventory& inventory, std::string_view id) {
  for (InstalledUpdateEntry& record : inventory)
    if (record.id.text == id) return &record;
  return nullptr;
}

}  // namespace

void resolve(Inventory& inventory) {
  const InventoryIndex index(inventory);
  for (InstalledUpdateEntry& record : inventory) {
    resolveCovers(index, record);
    resolvePinnedBy(record, record.covers);
    resolveRequires(index, record);
    resolvePinnedBy(record, record.requirements);
  }
}

bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out) {
  const bool byPass = ids.size() <= kIdsLookedUpByPass;
  const auto byId = byPass ? std::unordered_map<std::string_view, InstalledUpdateEntry*>{} : firstById(inventory);
  bool allInstalled = true;
  for (const std::string& id : ids) {
    InstalledUpdateEntry* record = nullptr;
    if (byPass) {
      record = firstWithId(inventory, id);
    } else if (const auto found = byId.find(id); found != byId.end()) {
      record = found->second;
    }
    if (record != nullptr) {
      printWithPinners(*record, out);
    } else {
      fprintf(out, "%s: not installed\n", escapedForTerminal(id).c_str());
      allInstalled = false;
    }
  }
  return allInstalled;
}

#include "updates/resolve.h"

#include <algorithm>

namespace {

// Appends every record of the base with a revision strictly below limit. The
// limit is wider than a revision: one above the largest revision is a limit.
void findLT(Inventory& inventory, std::vector<UpdateListEntry>& list, const std::string& base, long long limit) {
  for (InstalledUpdateEntry& record : inventory)
    if (record.base == base && record.revision < limit) list.push_back(newUpdateListEntry(record.id, &record));
}

void resolveCovers(Inventory& inventory, InstalledUpdateEntry& record) {
  findLT(inventory, record.covers, record.base, record.revision);
  for (const UpdateListEntry& obsoleted : record.obsoletes)
    findLT(inventory, record.covers, obsoleted.base, obsoleted.revision + 1LL);
}

// Every record named in list is pinned by record; unresolved requirements
// add no link.
void resolvePinnedBy(InstalledUpdateEntry& record, const std::vector<UpdateListEntry>& list) {
  for (const UpdateListEntry& node : list)
    if (node.entry != nullptr) node.entry->pinnedBy.push_back(newUpdateListEntry(record.id, &record));
}

bool obsoletesAtLeast(const InstalledUpdateEntry& record, const UpdateListEntry& wanted) {
  return std::any_of(record.obsoletes.begin(), record.obsoletes.end(), [&](const UpdateListEntry& obsoleted) {
    return obsoleted.base == wanted.base && obsoleted.revision >= wanted.revision;
  });
}

// The lowest installed revision of the base that is high enough; failing
// that, the record obsoleting a high enough revision with the fewest
// obsoletes, then the lowest own revision. Ties go to inventory order.
InstalledUpdateEntry* findSatisfying(Inventory& inventory, const UpdateListEntry& requirement) {
  InstalledUpdateEntry* best = nullptr;
  for (InstalledUpdateEntry& record : inventory)
    if (record.base == requirement.base && record.revision >= requirement.revision &&
        (best == nullptr || record.revision < best->revision))
      best = &record;
  if (best != nullptr) return best;
  for (InstalledUpdateEntry& record : inventory) {
    if (!obsoletesAtLeast(record, requirement)) continue;
    if (best == nullptr || record.obsoletes.size() < best->obsoletes.size() ||
        (record.obsoletes.size() == best->obsoletes.size() && record.revision < best->revision))
      best = &record;
  }
  return best;
}

void resolveRequires(Inventory& inventory, InstalledUpdateEntry& record) {
  for (UpdateListEntry& requirement : record.requirements) requirement.entry = findSatisfying(inventory, requirement);
}

}  // namespace

void resolve(Inventory& inventory) {
  for (InstalledUpdateEntry& record : inventory) {
    resolveCovers(inventory, record);
    resolvePinnedBy(record, record.covers);
    resolveRequires(inventory, record);
    resolvePinnedBy(record, record.requirements);
  }
}

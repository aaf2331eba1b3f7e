#include "updates/resolve.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Appends every record of the base with a revision strictly below limit. The
// limit is wider than a revision: one above the largest revision is a limit.
// The records of each base, in report order: the lookups below would
// otherwise walk the whole inventory for every record, which a large report
// makes endless.
using ByBase = std::unordered_map<std::string, std::vector<InstalledUpdateEntry*>>;

ByBase indexByBase(Inventory& inventory) {
  ByBase index;
  for (InstalledUpdateEntry& record : inventory) index[record.base].push_back(&record);
  return index;
}

const std::vector<InstalledUpdateEntry*>& recordsOf(const ByBase& index, const std::string& base) {
  static const std::vector<InstalledUpdateEntry*> none;
  const auto found = index.find(base);
  return found == index.end() ? none : found->second;
}

void findLT(const ByBase& index, std::vector<UpdateListEntry>& list, const std::string& base, long long limit) {
  for (InstalledUpdateEntry* record : recordsOf(index, base))
    if (record->revision < limit) list.push_back(newUpdateListEntry(record->id, record));
}

void resolveCovers(const ByBase& index, InstalledUpdateEntry& record) {
  findLT(index, record.covers, record.base, record.revision);
  for (const UpdateListEntry& obsoleted : record.obsoletes)
    findLT(index, record.covers, obsoleted.base, obsoleted.revision + 1LL);
}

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
InstalledUpdateEntry* findSatisfying(Inventory& inventory, const ByBase& index, const UpdateListEntry& requirement) {
  InstalledUpdateEntry* best = nullptr;
  for (InstalledUpdateEntry* record : recordsOf(index, requirement.base))
    if (record->revision >= requirement.revision && (best == nullptr || record->revision < best->revision))
      best = record;
  if (best != nullptr) return best;
  for (InstalledUpdateEntry& record : inventory) {
    if (!obsoletesAtLeast(record, requirement)) continue;
    if (best == nullptr || record.obsoletes.size() < best->obsoletes.size() ||
        (record.obsoletes.size() == best->obsoletes.size() && record.revision < best->revision))
      best = &record;
  }
  return best;
}

void resolveRequires(Inventory& inventory, const ByBase& index, InstalledUpdateEntry& record) {
  for (UpdateListEntry& requirement : record.requirements)
    requirement.entry = findSatisfying(inventory, index, requirement);
}

}  // namespace

void resolve(Inventory& inventory) {
  const ByBase index = indexByBase(inventory);
  for (InstalledUpdateEntry& record : inventory) {
    resolveCovers(index, record);
    resolvePinnedBy(record, record.covers);
    resolveRequires(inventory, index, record);
    resolvePinnedBy(record, record.requirements);
  }
}

// The removal resolution and walk written the plain way, each question
// answered by a scan of the whole inventory: the reference the indexed
// resolution is compared with.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "updates/installed.h"

namespace oracle {
namespace detail {

// Appends every record of the base with a revision strictly below limit.
inline void appendBelow(Inventory& inventory, std::vector<UpdateListEntry>& list, const std::string& base, long long limit) {
  for (InstalledUpdateEntry& record : inventory)
    if (record.base == base && record.revision < limit) list.push_back(newUpdateListEntry(record.id, &record));
}

inline void resolveCovers(Inventory& inventory, InstalledUpdateEntry& record) {
  appendBelow(inventory, record.covers, record.base, record.revision);
  for (const UpdateListEntry& obsoleted : record.obsoletes)
    appendBelow(inventory, record.covers, obsoleted.base, obsoleted.revision + 1LL);
}

inline void resolvePinnedBy(InstalledUpdateEntry& record, const std::vector<UpdateListEntry>& list) {
  for (const UpdateListEntry& node : list)
    if (node.entry != nullptr) node.entry->pinnedBy.push_back(newUpdateListEntry(record.id, &record));
}

inline bool obsoletesAtLeast(const InstalledUpdateEntry& record, const UpdateListEntry& wanted) {
  return std::any_of(record.obsoletes.begin(), record.obsoletes.end(), [&](const UpdateListEntry& obsoleted) {
    return obsoleted.base == wanted.base && obsoleted.revision >= wanted.revision;
  });
}

inline InstalledUpdateEntry* findSatisfying(Inventory& inventory, const UpdateListEntry& requirement) {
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

inline void resolveRequires(Inventory& inventory, InstalledUpdateEntry& record) {
  for (UpdateListEntry& requirement : record.requirements) requirement.entry = findSatisfying(inventory, requirement);
}

inline InstalledUpdateEntry* findInstalledById(Inventory& inventory, const std::string& id) {
  for (InstalledUpdateEntry& record : inventory)
    if (record.id == id) return &record;
  return nullptr;
}

inline void findRemoveReqs(InstalledUpdateEntry& record, FILE* out) {
  if (record.visited) return;
  record.visited = true;
  for (const UpdateListEntry& pinner : record.pinnedBy) findRemoveReqs(*pinner.entry, out);
  fprintf(out, "%s\n", record.id.c_str());
}

}  // namespace detail

inline void resolve(Inventory& inventory) {
  using namespace detail;
  for (InstalledUpdateEntry& record : inventory) {
    resolveCovers(inventory, record);
    resolvePinnedBy(record, record.covers);
    resolveRequires(inventory, record);
    resolvePinnedBy(record, record.requirements);
  }
}

inline bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out) {
  using namespace detail;
  bool allInstalled = true;
  for (const std::string& id : ids) {
    if (InstalledUpdateEntry* record = findInstalledById(inventory, id)) {
      findRemoveReqs(*record, out);
    } else {
      fprintf(out, "%s: not installed\n", id.c_str());
      allInstalled = false;
    }
  }
  return allInstalled;
}

}  // namespace oracle

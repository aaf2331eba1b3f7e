// The removal resolution and walk written the plain way, each question
// answered by a scan of the whole inventory and each link kept in a list of
// its own: the reference the indexed resolution is compared with.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "updates/installed.h"

namespace oracle {

// What the plain resolution finds, by record number.
struct Links {
  std::vector<std::vector<RecordNumber>> covers;
  std::vector<std::vector<RecordNumber>> satisfiedBy;  // for each requirement in list order; kNoRecord for none
  std::vector<std::vector<RecordNumber>> pinnedBy;
  std::vector<bool> visited;
};

namespace detail {

// Appends every record of the base with a revision strictly below limit.
inline void appendBelow(const Inventory& inventory, std::vector<RecordNumber>& list, std::string_view base,
                        long long limit) {
  for (RecordNumber r = 0; r < inventory.records.size(); ++r)
    if (inventory.records[r].id.base() == base && inventory.records[r].id.revision < limit) list.push_back(r);
}

inline void resolveCovers(const Inventory& inventory, Links& links, RecordNumber r) {
  const InstalledUpdate& record = inventory.records[r];
  appendBelow(inventory, links.covers[r], record.id.base(), record.id.revision);
  for (const ListedUpdate& obsoleted : inventory.obsoletes(record))
    appendBelow(inventory, links.covers[r], obsoleted.id.base(), obsoleted.id.revision + 1LL);
}

inline void resolvePinnedBy(Links& links, RecordNumber r, const std::vector<RecordNumber>& list) {
  for (const RecordNumber node : list)
    if (node != kNoRecord) links.pinnedBy[node].push_back(r);
}

inline bool obsoletesAtLeast(const Inventory& inventory, const InstalledUpdate& record, const ListedUpdate& wanted) {
  const auto obsoletes = inventory.obsoletes(record);
  return std::any_of(obsoletes.begin(), obsoletes.end(), [&](const ListedUpdate& obsoleted) {
    return obsoleted.id.base() == wanted.id.base() && obsoleted.id.revision >= wanted.id.revision;
  });
}

inline RecordNumber findSatisfying(const Inventory& inventory, const ListedUpdate& requirement) {
  const FlatArray<InstalledUpdate>& records = inventory.records;
  RecordNumber best = kNoRecord;
  for (RecordNumber r = 0; r < records.size(); ++r)
    if (records[r].id.base() == requirement.id.base() && records[r].id.revision >= requirement.id.revision &&
        (best == kNoRecord || records[r].id.revision < records[best].id.revision))
      best = r;
  if (best != kNoRecord) return best;
  for (RecordNumber r = 0; r < records.size(); ++r) {
    if (!obsoletesAtLeast(inventory, records[r], requirement)) continue;
    if (best == kNoRecord || records[r].obsoletes.count < records[best].obsoletes.count ||
        (records[r].obsoletes.count == records[best].obsoletes.count &&
         records[r].id.revision < records[best].id.revision))
      best = r;
  }
  return best;
}

inline void resolveRequires(const Inventory& inventory, Links& links, RecordNumber r) {
  for (const ListedUpdate& requirement : inventory.requirements(inventory.records[r]))
    links.satisfiedBy[r].push_back(findSatisfying(inventory, requirement));
}

inline RecordNumber findInstalledById(const Inventory& inventory, const std::string& id) {
  for (RecordNumber r = 0; r < inventory.records.size(); ++r)
    if (inventory.records[r].id.text == id) return r;
  return kNoRecord;
}

inline void findRemoveReqs(const Inventory& inventory, Links& links, RecordNumber r, FILE* out) {
  if (links.visited[r]) return;
  links.visited[r] = true;
  for (const RecordNumber pinner : links.pinnedBy[r]) findRemoveReqs(inventory, links, pinner, out);
  fprintf(out, "%s\n", std::string(inventory.records[r].id.text).c_str());
}

}  // namespace detail

inline Links resolve(const Inventory& inventory) {
  using namespace detail;
  const size_t count = inventory.records.size();
  Links links{std::vector<std::vector<RecordNumber>>(count), std::vector<std::vector<RecordNumber>>(count),
              std::vector<std::vector<RecordNumber>>(count), std::vector<bool>(count)};
  for (RecordNumber r = 0; r < count; ++r) {
    resolveCovers(inventory, links, r);
    resolvePinnedBy(links, r, links.covers[r]);
    resolveRequires(inventory, links, r);
    resolvePinnedBy(links, r, links.satisfiedBy[r]);
  }
  return links;
}

inline bool printRemovalOrder(const Inventory& inventory, Links& links, const std::vector<std::string>& ids,
                              FILE* out) {
  using namespace detail;
  bool allInstalled = true;
  for (const std::string& id : ids) {
    if (const RecordNumber record = findInstalledById(inventory, id); record != kNoRecord) {
      findRemoveReqs(inventory, links, record, out);
    } else {
      fprintf(out, "%s: not installed\n", id.c_str());
      allInstalled = false;
    }
  }
  return allInstalled;
}

}  // namespace oracle

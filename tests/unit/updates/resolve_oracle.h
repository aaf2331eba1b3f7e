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
  // The records each one supersedes: lower revisions of its own base, and what its obsoletes list
  // reaches. A record can appear here twice, or cover itself, as X-02 does when it obsoletes X-05.
  std::vector<std::vector<RecordNumber>> covers;
  std::vector<std::vector<RecordNumber>> satisfiedBy;  // for each requirement in list order; kNoRecord for none
  // The reverse of covers and satisfiedBy: entry r lists the records that must be removed before
  // r. A pair joined by several links is listed once for each link.
  std::vector<std::vector<RecordNumber>> pinnedBy;
  // Set by the walk and not cleared by it, so one Links serves one removal order.
  std::vector<bool> visited;
  std::vector<UpdateId> ids;  // of each record, written out
};

namespace detail {

// Appends every record of the base with a revision strictly below limit.
inline void appendBelow(const Links& links, std::vector<RecordNumber>& list, const std::string& base, long long limit) {
  for (RecordNumber r = 0; r < links.ids.size(); ++r)
    if (links.ids[r].base == base && links.ids[r].revision < limit) list.push_back(r);
}

inline void resolveCovers(const Inventory& inventory, Links& links, RecordNumber r) {
  // The limit is the record's own revision and is exclusive, so two records with equal revisions
  // do not cover each other.
  appendBelow(links, links.covers[r], links.ids[r].base, links.ids[r].revision);
  for (const PackedId obsoleted : inventory.obsoletes(inventory.records[r])) {
    const UpdateId id = inventory.split(obsoleted);
    // Adding one makes the obsoleted revision itself count: obsoleting B-02 gives limit 3, which
    // takes in B-01 and B-02 but not B-03. The sum is a long long because a revision can be
    // 2147483647, where adding one in an int would overflow.
    appendBelow(links, links.covers[r], id.base, id.revision + 1LL);
  }
}

inline void resolvePinnedBy(Links& links, RecordNumber r, const std::vector<RecordNumber>& list) {
  // An unsatisfied requirement is kNoRecord, which is no index into pinnedBy.
  for (const RecordNumber node : list)
    if (node != kNoRecord) links.pinnedBy[node].push_back(r);
}

inline bool obsoletesAtLeast(const Inventory& inventory, const InstalledUpdate& record, const UpdateId& wanted) {
  const auto obsoletes = inventory.obsoletes(record);
  return std::any_of(obsoletes.begin(), obsoletes.end(), [&](const PackedId obsoleted) {
    const UpdateId id = inventory.split(obsoleted);
    return id.base == wanted.base && id.revision >= wanted.revision;
  });
}

// Looks first for the lowest installed revision of the base that is high enough. The strict
// comparison leaves the earlier record in place when revisions are equal.
inline RecordNumber findSatisfying(const Inventory& inventory, const Links& links, const UpdateId& requirement) {
  const std::vector<UpdateId>& ids = links.ids;
  RecordNumber best = kNoRecord;
  for (RecordNumber r = 0; r < ids.size(); ++r)
    if (ids[r].base == requirement.base && ids[r].revision >= requirement.revision &&
        (best == kNoRecord || ids[r].revision < ids[best].revision))
      best = r;
  // Any sufficient record of the base itself wins, so obsoleters are considered only when there is
  // none.
  if (best != kNoRecord) return best;
  const FlatArray<InstalledUpdate>& records = inventory.records;
  for (RecordNumber r = 0; r < records.size(); ++r) {
    if (!obsoletesAtLeast(inventory, records[r], requirement)) continue;
    // Counts the whole obsoletes list, whatever bases it names. The shortest list wins, then the
    // lower own revision, then the earlier position.
    const size_t count = inventory.obsoletes(records[r]).size();
    const size_t bestCount = best == kNoRecord ? 0 : inventory.obsoletes(records[best]).size();
    if (best == kNoRecord || count < bestCount || (count == bestCount && ids[r].revision < ids[best].revision))
      best = r;
  }
  return best;
}

inline void resolveRequires(const Inventory& inventory, Links& links, RecordNumber r) {
  // Pushes one entry for each requirement, kNoRecord included, so that position n here still
  // matches requirement n of the record.
  for (const PackedId requirement : inventory.requirements(inventory.records[r]))
    links.satisfiedBy[r].push_back(findSatisfying(inventory, links, inventory.split(requirement)));
}

// Compares the text as written, so "B-1" does not find "B-01". Of several records with the same
// ID, the first is taken.
inline RecordNumber findInstalledById(const Links& links, const std::string& id) {
  for (RecordNumber r = 0; r < links.ids.size(); ++r)
    if (links.ids[r].text == id) return r;
  return kNoRecord;
}

inline void findRemoveReqs(Links& links, RecordNumber r, FILE* out) {
  if (links.visited[r]) return;
  // Marked before its pinners are walked, which ends cycles: coming back to a record still in
  // progress returns at once. It also makes repeated entries in pinnedBy harmless.
  links.visited[r] = true;
  for (const RecordNumber pinner : links.pinnedBy[r]) findRemoveReqs(links, pinner, out);
  fprintf(out, "%s\n", links.ids[r].text.c_str());
}

}  // namespace detail

inline Links resolve(const Inventory& inventory) {
  using namespace detail;
  const size_t count = inventory.records.size();
  Links links{std::vector<std::vector<RecordNumber>>(count), std::vector<std::vector<RecordNumber>>(count),
              std::vector<std::vector<RecordNumber>>(count), std::vector<bool>(count), {}};
  // Every scan below reads ids, so all of them are split before the first record is resolved.
  for (const InstalledUpdate& record : inventory.records) links.ids.push_back(inventory.split(record.id));
  // Going through r in ascending order, covers before requirements, fills each pinnedBy list in
  // inventory order, and the walk's output depends on that order.
  for (RecordNumber r = 0; r < count; ++r) {
    resolveCovers(inventory, links, r);
    resolvePinnedBy(links, r, links.covers[r]);
    resolveRequires(inventory, links, r);
    resolvePinnedBy(links, r, links.satisfiedBy[r]);
  }
  return links;
}

inline bool printRemovalOrder(Links& links, const std::vector<std::string>& ids,
                              FILE* out) {
  using namespace detail;
  bool allInstalled = true;
  for (const std::string& id : ids) {
    if (const RecordNumber record = findInstalledById(links, id); record != kNoRecord) {
      findRemoveReqs(links, record, out);
    } else {
      // A missing ID is reported in its place among the printed records and the remaining IDs are
      // still walked; only the result turns false.
      fprintf(out, "%s: not installed\n", id.c_str());
      allInstalled = false;
    }
  }
  return allInstalled;
}

}  // namespace oracle

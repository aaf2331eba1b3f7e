#include "updates/inventory_index.h"

#include <algorithm>
#include <tuple>

namespace {

template <typename T>
auto chosenKey(const T& o) {
  return std::tie(o.obsoleteCount, o.revision, o.record);
}

uint32_t obsoleteCount(const InstalledUpdate& record) { return record.requirements - record.obsoletes; }

size_t obsoleteCount(const Inventory& inventory) {
  size_t count = 0;
  for (const InstalledUpdate& record : inventory.records) count += obsoleteCount(record);
  return count;
}

}  // namespace

// Bases come from records and what they obsolete: the table is made large
// enough for all of them at once.
InventoryIndex::InventoryIndex(const Inventory& inventory)
    : inventory_(inventory), bases_(inventory.records.size() + obsoleteCount(inventory)) {
  numberBases();
  fillRuns();
  sortRuns();
}

uint32_t InventoryIndex::addBase(PackedId id) {
  if (id.isCommon()) return bases_.addSixDigits(id.baseValue());
  return bases_.add(baseOfOther(id));
}

uint32_t InventoryIndex::findBase(PackedId id) const {
  if (id.isCommon()) return bases_.findSixDigits(id.baseValue());
  return bases_.find(baseOfOther(id));
}

std::string_view InventoryIndex::baseOfOther(PackedId id) const {
  return inventory_.otherTextOf(id).substr(0, inventory_.otherIds[id.otherPosition()].baseLength);
}

// Records and what they obsolete number the bases; a requirement only looks
// its base up, since a base that is neither satisfies nothing.
void InventoryIndex::numberBases() {
  const FlatArray<PackedId>& listed = inventory_.listed;
  for (const InstalledUpdate& record : inventory_.records) {
    addBase(record.id);
    for (uint32_t i = record.obsoletes; i < record.requirements; ++i) addBase(listed[i]);
  }
}

// Counts the runs and lays them out one after the other: each base's entry
// first holds where its runs end, and moves down to where they start as they
// are filled (in any order: sortRuns orders them).
void InventoryIndex::fillRuns() {
  const FlatArray<InstalledUpdate>& records = inventory_.records;
  const FlatArray<PackedId>& listed = inventory_.listed;
  runs_.assign(bases_.size() + 1, Runs{});
  for (const InstalledUpdate& record : records) {
    ++runs_[findBase(record.id)].revisions;
    for (uint32_t i = record.obsoletes; i < record.requirements; ++i) ++runs_[findBase(listed[i])].obsoleters;
  }
  Runs end;
  for (Runs& run : runs_) {
    end.revisions += run.revisions;
    end.obsoleters += run.obsoleters;
    run = end;
  }
  revisions_.resize(end.revisions);
  obsoleters_.resize(end.obsoleters);
  for (RecordNumber r = 0; r < records.size(); ++r) {
    const InstalledUpdate& record = records[r];
    const int revision = inventory_.revision(record.id);
    revisions_[--runs_[findBase(record.id)].revisions] = {revision, r};
    for (uint32_t i = record.obsoletes; i < record.requirements; ++i)
      obsoleters_[--runs_[findBase(listed[i])].obsoleters] = {inventory_.revision(listed[i]), obsoleteCount(record),
                                                              revision, r};
  }
}

// Record numbers are unique within a run of revisions, so sorting by
// (revision, record) keeps inventory order among equal revisions; in a run of
// obsoleters equal keys come from one record and are alike.
void InventoryIndex::sortRuns() {
  for (uint32_t base = 0; base + 1 < runs_.size(); ++base) {
    auto revisions = std::span<Revision>(revisions_).subspan(runs_[base].revisions,
                                                             runs_[base + 1].revisions - runs_[base].revisions);
    std::sort(revisions.begin(), revisions.end(), [](const Revision& a, const Revision& b) {
      return std::tie(a.revision, a.record) < std::tie(b.revision, b.record);
    });
    const uint32_t first = runs_[base].obsoleters;
    const uint32_t end = runs_[base + 1].obsoleters;
    std::sort(obsoleters_.begin() + first, obsoleters_.begin() + end, [](const Obsoleter& a, const Obsoleter& b) {
      return std::tie(a.obsoletedRevision, a.record) < std::tie(b.obsoletedRevision, b.record);
    });
  }
  bestFrom_.resize(obsoleters_.size());
  for (uint32_t base = 0; base + 1 < runs_.size(); ++base) {
    const uint32_t first = runs_[base].obsoleters;
    const uint32_t end = runs_[base + 1].obsoleters;
    for (uint32_t i = end; i-- > first;) {
      const bool lastOrBetter = i + 1 == end || chosenKey(obsoleters_[i]) < chosenKey(obsoleters_[bestFrom_[i + 1]]);
      bestFrom_[i] = lastOrBetter ? i : bestFrom_[i + 1];
    }
  }
}

std::span<const InventoryIndex::Revision> InventoryIndex::revisionsOf(uint32_t base) const {
  return std::span<const Revision>(revisions_).subspan(runs_[base].revisions,
                                                       runs_[base + 1].revisions - runs_[base].revisions);
}

std::span<const InventoryIndex::Obsoleter> InventoryIndex::obsoletersOf(uint32_t base) const {
  return std::span<const Obsoleter>(obsoleters_).subspan(runs_[base].obsoleters,
                                                         runs_[base + 1].obsoleters - runs_[base].obsoleters);
}

void InventoryIndex::appendCovering(std::vector<RecordNumber>& out, RecordNumber record) const {
  const PackedId id = inventory_.records[record].id;
  const uint32_t base = findBase(id);
  const int revision = inventory_.revision(id);
  const std::span<const Revision> own = revisionsOf(base);
  const auto higher = std::partition_point(own.begin(), own.end(), [&](const Revision& r) { return r.revision <= revision; });
  for (auto r = higher; r != own.end(); ++r) out.push_back(r->record);
  const std::span<const Obsoleter> obsoleting = obsoletersOf(base);
  const auto reaching = std::partition_point(obsoleting.begin(), obsoleting.end(),
                                             [&](const Obsoleter& o) { return o.obsoletedRevision < revision; });
  for (auto o = reaching; o != obsoleting.end(); ++o) out.push_back(o->record);
}

RecordNumber InventoryIndex::satisfying(uint32_t listed) const {
  const uint32_t base = findBase(inventory_.listed[listed]);
  if (base == BaseTable::kNone) return kNoRecord;
  const int wanted = inventory_.revision(inventory_.listed[listed]);
  const std::span<const Revision> own = revisionsOf(base);
  const auto lowest = std::partition_point(own.begin(), own.end(), [&](const Revision& r) { return r.revision < wanted; });
  if (lowest != own.end()) return lowest->record;
  const std::span<const Obsoleter> obsoleting = obsoletersOf(base);
  const auto first = std::partition_point(obsoleting.begin(), obsoleting.end(),
                                          [&](const Obsoleter& o) { return o.obsoletedRevision < wanted; });
  if (first == obsoleting.end()) return kNoRecord;
  const auto at = runs_[base].obsoleters + static_cast<uint32_t>(first - obsoleting.begin());
  return obsoleters_[bestFrom_[at]].record;
}

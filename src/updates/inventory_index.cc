#include "updates/inventory_index.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

uint32_t obsoleteCount(const InstalledUpdate& record) { return record.requirements - record.obsoletes; }

// Turns counts by base into where each base's run ends, and gives the end of
// the last.
template <typename Counts>
uint32_t endsOfRuns(Counts& firstOf) {
  uint32_t end = 0;
  for (uint32_t& first : firstOf) first = end += first;
  return end;
}

template <typename T, typename Counts, typename Less>
void sortEachRun(FlatArray<T>& all, const Counts& firstOf, Less less) {
  for (size_t base = 0; base + 1 < firstOf.size(); ++base)
    if (firstOf[base + 1] - firstOf[base] > 1) std::sort(all.begin() + firstOf[base], all.begin() + firstOf[base + 1], less);
}

// Counted by base number, which may be the next one yet: nearly always one
// past the last counted, so that the counts grow as a push would.
template <typename Counts>
void countIn(Counts& counts, uint32_t base) {
  while (base >= counts.size()) counts.push_back(0);
  ++counts[base];
}

}  // namespace

// The counts of obsoleters live only while their runs are laid out; their
// array's pages then count the requirements.
InventoryIndex::InventoryIndex(const Inventory& inventory) : inventory_(inventory) {
  FlatArray<uint32_t> counts;
  countRuns(counts);
  fillRuns(counts);
  sortRuns(counts);
  groupRequirements(counts);
}

uint32_t InventoryIndex::addBase(PackedId id) {
  if (id.isCommon()) return bases_.addSixDigits(id.baseValue());
  return bases_.add(baseOfOther(id));
}

uint32_t InventoryIndex::findOtherBase(PackedId id) const { return bases_.find(baseOfOther(id)); }

std::string_view InventoryIndex::baseOfOther(PackedId id) const {
  return inventory_.otherTextOf(id).substr(0, inventory_.otherIds[id.otherPosition()].baseLength);
}

// Records and what they obsolete number the bases, and the records and the
// obsoleters of each base are counted; a requirement only looks its base up,
// since a base that is neither satisfies nothing.
void InventoryIndex::countRuns(FlatArray<uint32_t>& obsoletersFirst) {
  const FlatArray<PackedId>& listed = inventory_.listed;
  // About one base a record: room reserved, and not touched, is not copied as it grows.
  revisionsFirst_.reserve(inventory_.records.size() + 1);
  obsoletersFirst.reserve(inventory_.records.size() + 1);
  for (const InstalledUpdate& record : inventory_.records) {
    countIn(revisionsFirst_, addBase(record.id));
    for (uint32_t i = record.obsoletes; i < record.requirements; ++i) countIn(obsoletersFirst, addBase(listed[i]));
  }
  revisionsFirst_.resize(bases_.size() + 1);
  obsoletersFirst.resize(bases_.size() + 1);
}

// Lays the counted runs out one after the other, in one pass over the
// records: each base's entry first holds where its run ends, and moves down
// to where it starts as it is filled.
void InventoryIndex::fillRuns(FlatArray<uint32_t>& obsoletersFirst) {
  const FlatArray<InstalledUpdate>& records = inventory_.records;
  const FlatArray<PackedId>& listed = inventory_.listed;
  revisions_.resize(endsOfRuns(revisionsFirst_));
  obsoleters_.resize(endsOfRuns(obsoletersFirst));
  for (RecordNumber r = static_cast<RecordNumber>(records.size()); r-- > 0;) {
    revisions_[--revisionsFirst_[findBase(records[r].id)]] = {inventory_.revision(records[r].id), r};
    for (uint32_t i = records[r].obsoletes; i < records[r].requirements; ++i) {
      const uint32_t base = findBase(listed[i]);
      obsoleters_[--obsoletersFirst[base]] = {base, inventory_.revision(listed[i]), r};
    }
  }
}

// Record numbers are unique within a run, so sorting by (revision, record)
// keeps inventory order among equal revisions; in a run of obsoleters equal
// keys come from one record and are alike.
void InventoryIndex::sortRuns(const FlatArray<uint32_t>& obsoletersFirst) {
  sortEachRun(revisions_, revisionsFirst_, std::less<Revision>());
  sortEachRun(obsoleters_, obsoletersFirst, [](const Obsoleter& a, const Obsoleter& b) {
    return std::tie(a.obsoletedRevision, a.record) < std::tie(b.obsoletedRevision, b.record);
  });
  bestFrom_.resize(obsoleters_.size());
  for (size_t base = 0; base + 1 < obsoletersFirst.size(); ++base)
    if (obsoletersFirst[base] != obsoletersFirst[base + 1]) chooseObsoleters(obsoletersFirst[base], obsoletersFirst[base + 1]);
}

// The winner from each obsoleter of a run to its end: fewest obsoletes, then
// the lowest own revision, then the first in inventory order.
void InventoryIndex::chooseObsoleters(size_t first, size_t end) {
  const auto key = [this](size_t i) {
    const InstalledUpdate& record = inventory_.records[obsoleters_[i].record];
    return std::make_tuple(obsoleteCount(record), inventory_.revision(record.id), obsoleters_[i].record);
  };
  for (size_t i = end; i-- > first;)
    bestFrom_[i] = static_cast<uint32_t>(i + 1 == end || key(i) < key(bestFrom_[i + 1]) ? i : bestFrom_[i + 1]);
}

// A requirement whose base has neither records nor obsoleters satisfies
// nothing and is left out.
void InventoryIndex::groupRequirements(FlatArray<uint32_t>& counts) {
  const FlatArray<InstalledUpdate>& records = inventory_.records;
  const FlatArray<PackedId>& listed = inventory_.listed;
  counts.resize(0);
  counts.resize(bases_.size() + 1);
  for (const InstalledUpdate& record : records)
    for (uint32_t i = record.requirements, end = inventory_.requirementsEnd(record); i < end; ++i)
      if (const uint32_t base = findBase(listed[i]); base != BaseTable::kNone) ++counts[base];
  requirements_.resize(endsOfRuns(counts));
  for (RecordNumber r = static_cast<RecordNumber>(records.size()); r-- > 0;)
    for (uint32_t i = inventory_.requirementsEnd(records[r]); i-- > records[r].requirements;)
      if (const uint32_t base = findBase(listed[i]); base != BaseTable::kNone) requirements_[--counts[base]] = i;
  requirementsFirst_ = std::move(counts);
}

// The last record whose lists start at or before the position.
RecordNumber InventoryIndex::ownerOf(uint32_t listed) const {
  const FlatArray<InstalledUpdate>& records = inventory_.records;
  const auto after = std::upper_bound(records.begin(), records.end(), listed,
                                      [](uint32_t at, const InstalledUpdate& r) { return at < r.obsoletes; });
  return static_cast<RecordNumber>(after - records.begin() - 1);
}

const std::vector<std::pair<RecordNumber, RecordNumber>>& InventoryIndex::requirersOfBase(uint32_t base) const {
  const auto [found, isNew] = requirersOfBase_.try_emplace(base);
  if (!isNew) return found->second;
  for (uint32_t j = requirementsFirst_[base]; j < requirementsFirst_[base + 1]; ++j)
    if (const RecordNumber satisfied = satisfying(requirements_[j]); satisfied != kNoRecord)
      found->second.emplace_back(satisfied, ownerOf(requirements_[j]));
  std::sort(found->second.begin(), found->second.end());
  return found->second;
}

// A record satisfies requirements naming its own base or a base it obsoletes.
void InventoryIndex::appendRequirers(std::vector<RecordNumber>& out, RecordNumber record) const {
  const InstalledUpdate& own = inventory_.records[record];
  const auto appendOf = [&](uint32_t base) {
    const auto& requirers = requirersOfBase(base);
    const auto first = std::lower_bound(requirers.begin(), requirers.end(), std::make_pair(record, RecordNumber{0}));
    for (auto r = first; r != requirers.end() && r->first == record; ++r) out.push_back(r->second);
  };
  appendOf(findBase(own.id));
  for (uint32_t i = own.obsoletes; i < own.requirements; ++i) appendOf(findBase(inventory_.listed[i]));
}

std::span<const InventoryIndex::Revision> InventoryIndex::revisionsOf(uint32_t base) const {
  return std::span<const Revision>(revisions_).subspan(revisionsFirst_[base],
                                                           revisionsFirst_[base + 1] - revisionsFirst_[base]);
}

std::span<const InventoryIndex::Obsoleter> InventoryIndex::obsoletersOf(uint32_t base, size_t* first) const {
  const auto [from, to] = std::equal_range(obsoleters_.begin(), obsoleters_.end(), Obsoleter{base, 0, 0},
                                           [](const Obsoleter& a, const Obsoleter& b) { return a.base < b.base; });
  *first = static_cast<size_t>(from - obsoleters_.begin());
  return {from, to};
}

void InventoryIndex::appendCovering(std::vector<RecordNumber>& out, RecordNumber record) const {
  const PackedId id = inventory_.records[record].id;
  const uint32_t base = findBase(id);
  const int revision = inventory_.revision(id);
  const std::span<const Revision> own = revisionsOf(base);
  const auto higher = std::partition_point(own.begin(), own.end(), [&](const Revision& r) { return r.revision <= revision; });
  for (auto r = higher; r != own.end(); ++r) out.push_back(r->record);
  size_t first = 0;
  const std::span<const Obsoleter> obsoleting = obsoletersOf(base, &first);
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
  size_t first = 0;
  const std::span<const Obsoleter> obsoleting = obsoletersOf(base, &first);
  const auto reaching = std::partition_point(obsoleting.begin(), obsoleting.end(),
                                             [&](const Obsoleter& o) { return o.obsoletedRevision < wanted; });
  if (reaching == obsoleting.end()) return kNoRecord;
  return obsoleters_[bestFrom_[first + static_cast<size_t>(reaching - obsoleting.begin())]].record;
}

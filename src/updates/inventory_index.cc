#include "updates/inventory_index.h"

#include <algorithm>
#include <tuple>

namespace {

template <typename T>
auto chosenKey(const T& o) {
  return std::tie(o.obsoleteCount, o.revision, o.position);
}

}  // namespace

UpdateListEntry nodeFor(InstalledUpdateEntry& record) {
  UpdateListEntry node;
  node.id = record.id;
  node.entry = &record;
  return node;
}

InventoryIndex::InventoryIndex(Inventory& inventory) : bases_(inventory.size()) {
  size_t position = 0;
  const auto numbered = [this](std::string_view base) {
    const uint32_t number = bases_.add(base);
    if (number == revisions_.size()) {
      revisions_.emplace_back();
      obsoleters_.emplace_back();
    }
    return number;
  };
  for (InstalledUpdateEntry& record : inventory) {
    revisions_[numbered(record.id.base)].push_back({record.id.revision, position, &record});
    for (const UpdateListEntry& obsoleted : record.obsoletes)
      obsoleters_[numbered(obsoleted.id.base)].byObsoletedRevision.push_back(
          {obsoleted.id.revision, record.obsoletes.size(), record.id.revision, position, &record});
    ++position;
  }
  for (std::vector<Revision>& list : revisions_)
    std::stable_sort(list.begin(), list.end(),
                     [](const Revision& a, const Revision& b) { return a.revision < b.revision; });
  for (Obsoleters& group : obsoleters_) {
    std::vector<Obsoleter>& list = group.byObsoletedRevision;
    std::stable_sort(list.begin(), list.end(), [](const Obsoleter& a, const Obsoleter& b) {
      return a.obsoletedRevision < b.obsoletedRevision;
    });
    group.bestFrom.resize(list.size());
    for (size_t i = list.size(); i-- > 0;) {
      const bool lastOrBetter = i + 1 == list.size() || chosenKey(list[i]) < chosenKey(list[group.bestFrom[i + 1]]);
      group.bestFrom[i] = lastOrBetter ? i : group.bestFrom[i + 1];
    }
  }
}

void InventoryIndex::appendBelow(std::vector<UpdateListEntry>& list, std::string_view base, long long limit) const {
  const uint32_t number = bases_.find(base);
  if (number == BaseTable::kNone) return;
  const std::vector<Revision>& all = revisions_[number];
  const auto end = std::partition_point(all.begin(), all.end(), [&](const Revision& r) { return r.revision < limit; });
  const auto byPosition = [](const Revision& a, const Revision& b) { return a.position < b.position; };
  if (std::is_sorted(all.begin(), end, byPosition)) {
    for (auto r = all.begin(); r != end; ++r) list.push_back(nodeFor(*r->record));
    return;
  }
  std::vector<Revision> below(all.begin(), end);
  std::sort(below.begin(), below.end(), byPosition);
  for (const Revision& r : below) list.push_back(nodeFor(*r.record));
}

InstalledUpdateEntry* InventoryIndex::satisfying(const UpdateListEntry& requirement) const {
  const uint32_t number = bases_.find(requirement.id.base);
  if (number == BaseTable::kNone) return nullptr;
  const std::vector<Revision>& all = revisions_[number];
  const auto own = std::partition_point(all.begin(), all.end(),
                                        [&](const Revision& r) { return r.revision < requirement.id.revision; });
  if (own != all.end()) return own->record;
  const std::vector<Obsoleter>& list = obsoleters_[number].byObsoletedRevision;
  const auto first = std::partition_point(list.begin(), list.end(), [&](const Obsoleter& o) {
    return o.obsoletedRevision < requirement.id.revision;
  });
  if (first == list.end()) return nullptr;
  return list[obsoleters_[number].bestFrom[static_cast<size_t>(first - list.begin())]].record;
}

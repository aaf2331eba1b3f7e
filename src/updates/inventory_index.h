// Lookups over a loaded inventory, built once, that answer the questions of
// the removal resolution without scanning every record for every record: the
// records of each base by revision, in runs of one shared array, the records
// obsoleting a revision of a base, by base and that revision, and the
// requirements naming each base. Which record a requirement satisfies is
// found only for the bases the removal-order walk reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "updates/base_table.h"
#include "updates/flat_array.h"
#include "updates/inventory.h"

class InventoryIndex {
 public:
  // The inventory must outlive the index and keep its records and lists.
  explicit InventoryIndex(const Inventory& inventory);

  // Appends the records that supersede or obsolete the record, in any order,
  // some perhaps more than once: those of its own base with a higher
  // revision, and those obsoleting a revision of its base at least its own.
  void appendCovering(std::vector<RecordNumber>& out, RecordNumber record) const;

  // For the requirement at position listed of the inventory's shared list:
  // the lowest installed revision of its base that is high enough, the first
  // in inventory order on equal revisions; failing that, the record
  // obsoleting a high enough revision of the base with the fewest obsoletes,
  // then the lowest own revision, then the first in inventory order.
  // kNoRecord when nothing qualifies.
  RecordNumber satisfying(uint32_t listed) const;

  // Appends the records with a requirement the record satisfies, in any
  // order, some perhaps more than once.
  void appendRequirers(std::vector<RecordNumber>& out, RecordNumber record) const;

 private:
  // A record of the base, with its revision beside it: a lookup compares
  // revisions without reading the records.
  struct Revision {
    int revision;
    RecordNumber record;
    auto operator<=>(const Revision&) const = default;
  };
  // A record naming the base in its obsoletes.
  struct Obsoleter {
    uint32_t base;
    int obsoletedRevision;
    RecordNumber record;
  };

  uint32_t addBase(PackedId id);
  // Inline: the passes that lay the index out look up a base for every ID.
  uint32_t findBase(PackedId id) const {
    return id.isCommon() ? bases_.findSixDigits(id.baseValue()) : findOtherBase(id);
  }
  uint32_t findOtherBase(PackedId id) const;
  std::string_view baseOfOther(PackedId id) const;
  void countRuns(FlatArray<uint32_t>& obsoletersFirst);
  void fillRuns(FlatArray<uint32_t>& obsoletersFirst);
  void sortRuns(const FlatArray<uint32_t>& obsoletersFirst);
  void chooseObsoleters(size_t first, size_t end);
  void groupRequirements(FlatArray<uint32_t>& counts);
  RecordNumber ownerOf(uint32_t listed) const;
  // (satisfied record, requiring record) of each requirement naming the base
  // that is satisfied, sorted; found on the first call for the base.
  const std::vector<std::pair<RecordNumber, RecordNumber>>& requirersOfBase(uint32_t base) const;
  std::span<const Revision> revisionsOf(uint32_t base) const;
  // The base's run of obsoleters, and where it starts.
  std::span<const Obsoleter> obsoletersOf(uint32_t base, size_t* first) const;

  const Inventory& inventory_;
  BaseTable bases_;
  FlatArray<uint32_t> revisionsFirst_;  // by base number, and one more that ends the last
  FlatArray<Revision> revisions_;       // each base's records by (revision, inventory order)
  FlatArray<Obsoleter> obsoleters_;     // by base, obsoleted revision, then inventory order
  FlatArray<uint32_t> bestFrom_;        // for each obsoleter: the winner among it and those above it in its run
  FlatArray<uint32_t> requirementsFirst_;  // by base number, and one more that ends the last
  FlatArray<uint32_t> requirements_;       // positions in the shared list of the requirements naming each base
  mutable std::unordered_map<uint32_t, std::vector<std::pair<RecordNumber, RecordNumber>>> requirersOfBase_;
};

// Lookups over a loaded inventory, built once, that answer the questions of
// the removal resolution without scanning every record for every record: the
// records of each base by revision, in runs of one shared array, and the
// records obsoleting a revision of a base, by base and that revision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "updates/base_table.h"
#include "updates/flat_array.h"
#include "updates/inventory.h"

class InventoryIndex {
 public:
  // The inventory must outlive the index and keep its records and lists.
  // The index counts in scratch while it is built; what scratch holds after
  // means nothing, and its memory can serve the caller again.
  InventoryIndex(const Inventory& inventory, FlatArray<uint32_t>& scratch);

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
  uint32_t findBase(PackedId id) const;
  std::string_view baseOfOther(PackedId id) const;
  void countRuns(FlatArray<uint32_t>& obsoletersFirst);
  void fillRuns(FlatArray<uint32_t>& obsoletersFirst);
  void sortRuns(const FlatArray<uint32_t>& obsoletersFirst);
  void chooseObsoleters(size_t first, size_t end);
  std::span<const Revision> revisionsOf(uint32_t base) const;
  // The base's run of obsoleters, and where it starts.
  std::span<const Obsoleter> obsoletersOf(uint32_t base, size_t* first) const;

  const Inventory& inventory_;
  BaseTable bases_;
  FlatArray<uint32_t> revisionsFirst_;  // by base number, and one more that ends the last
  FlatArray<Revision> revisions_;       // each base's records by (revision, inventory order)
  FlatArray<Obsoleter> obsoleters_;     // by base, obsoleted revision, then inventory order
  FlatArray<uint32_t> bestFrom_;        // for each obsoleter: the winner among it and those above it in its run
};

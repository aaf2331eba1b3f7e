// Lookups over a loaded inventory, built once, that answer the questions of
// the removal resolution without scanning every record for every record.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "updates/base_table.h"
#include "updates/installed.h"

class InventoryIndex {
 public:
  // The inventory must outlive the index and keep its records.
  explicit InventoryIndex(Inventory& inventory);

  // Appends a node for every record of the base with a revision strictly
  // below limit, in inventory order.
  void appendBelow(std::vector<UpdateListEntry>& list, std::string_view base, long long limit) const;

  // The lowest installed revision of the requirement's base that is high
  // enough, the first in inventory order on equal revisions; failing that, the
  // record obsoleting a high enough revision of the base with the fewest
  // obsoletes, then the lowest own revision, then the first in inventory
  // order. Null when nothing qualifies.
  InstalledUpdateEntry* satisfying(const UpdateListEntry& requirement) const;

 private:
  struct Revision {
    int revision;
    size_t position;  // in inventory order
    InstalledUpdateEntry* record;
  };
  // A record naming the base in its obsoletes, with the key it is chosen by.
  struct Obsoleter {
    int obsoletedRevision;
    size_t obsoleteCount;
    int revision;
    size_t position;
    InstalledUpdateEntry* record;
  };
  struct Obsoleters {
    std::vector<Obsoleter> byObsoletedRevision;  // ascending
    std::vector<size_t> bestFrom;                // bestFrom[i]: the winner among entries i and above
  };

  // By base number: the base's own records, by (revision, position), and
  // the records that obsolete it.
  BaseTable bases_;
  std::vector<std::vector<Revision>> revisions_;
  std::vector<Obsoleters> obsoleters_;
};

// A list node naming the record.
UpdateListEntry nodeFor(InstalledUpdateEntry& record);

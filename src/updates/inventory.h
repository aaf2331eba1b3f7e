// The installed-update inventory, laid out flat: the records in one vector,
// the update IDs of all their lists in one shared array and their links to
// each other as record numbers, every text a view into the report itself,
// which the inventory keeps.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "updates/flat_array.h"
#include "updates/report_text.h"
#include "updates/update_error.h"
#include "updates/update_id.h"

// A record's position in report order.
using RecordNumber = uint32_t;
inline constexpr RecordNumber kNoRecord = UINT32_MAX;

// Counts and positions are held in 32 bits: an inventory that would need more
// is refused (status 127), never wrapped.
inline bool fitsInventory(size_t size) { return size < kNoRecord; }
inline UpdateError inventoryTooLarge(size_t size) {
  return updateError(kExitInternal, "installed-update inventory too large: %zu entries", size);
}

// A run of elements of one of the inventory's shared arrays.
struct IndexRange {
  uint32_t first = 0;
  uint32_t count = 0;
};

// The positions a range covers, in order, for a range-for.
class Positions {
 public:
  class Iterator {
   public:
    explicit Iterator(uint32_t at) : at_(at) {}
    uint32_t operator*() const { return at_; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    uint32_t at_;
  };

  explicit Positions(IndexRange range) : range_(range) {}
  Iterator begin() const { return Iterator(range_.first); }
  Iterator end() const { return Iterator(range_.first + range_.count); }

 private:
  IndexRange range_;
};

inline Positions positions(IndexRange range) { return Positions(range); }

// One update ID of a record's lists.
struct ListedUpdate {
  UpdateIdView id;
  RecordNumber record = kNoRecord;  // for a requirement: the installed record that satisfies it, set by resolve
};

struct InstalledUpdate {
  UpdateIdView id;
  IndexRange obsoletes;      // of Inventory::listed
  IndexRange requirements;   // "requires", of Inventory::listed
  IndexRange incompatibles;  // of Inventory::listed
  IndexRange packages;       // of Inventory::packageNames
  IndexRange covers;         // of Inventory::links, set by resolve: the records it supersedes or obsoletes
  IndexRange pinnedBy;       // of Inventory::links, set by resolve: what must go first
  bool visited = false;      // set by the removal-order walk
};

struct Inventory {
  std::vector<ReportText> reports;  // every view points into one of these
  FlatArray<InstalledUpdate> records;
  FlatArray<ListedUpdate> listed;
  FlatArray<std::string_view> packageNames;
  FlatArray<RecordNumber> links;

  std::span<const ListedUpdate> obsoletes(const InstalledUpdate& r) const { return slice(listed, r.obsoletes); }
  std::span<const ListedUpdate> requirements(const InstalledUpdate& r) const { return slice(listed, r.requirements); }
  std::span<ListedUpdate> requirements(const InstalledUpdate& r) { return slice(listed, r.requirements); }
  std::span<const ListedUpdate> incompatibles(const InstalledUpdate& r) const {
    return slice(listed, r.incompatibles);
  }
  std::span<const std::string_view> packages(const InstalledUpdate& r) const { return slice(packageNames, r.packages); }
  std::span<const RecordNumber> covers(const InstalledUpdate& r) const { return slice(links, r.covers); }
  std::span<const RecordNumber> pinnedBy(const InstalledUpdate& r) const { return slice(links, r.pinnedBy); }

 private:
  template <typename T>
  static std::span<T> slice(FlatArray<T>& all, IndexRange range) {
    return std::span<T>(all).subspan(range.first, range.count);
  }
  template <typename T>
  static std::span<const T> slice(const FlatArray<T>& all, IndexRange range) {
    return std::span<const T>(all).subspan(range.first, range.count);
  }
};

// The installed-update inventory, laid out flat: the records in one array and
// the update IDs of their obsoletes and requirements in one shared array. Each
// record says where its runs start; a run ends where the next one starts.
// IDs are held in eight bytes (updates/packed_id.h); only the text of an ID
// of another form is kept. Of a report line only what the removal resolution
// reads is kept: its incompatibles are checked as update IDs and passed over,
// and so are its package names, which may be any words. The resolution adds its links and the index
// it answers from (updates/resolve.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/flat_array.h"
#include "updates/packed_id.h"
#include "updates/update_error.h"
#include "updates/update_id.h"

class InventoryIndex;

// A record's position in report order.
using RecordNumber = uint32_t;
inline constexpr RecordNumber kNoRecord = UINT32_MAX;

// Counts and positions are held in 32 bits: an inventory that would need more
// is refused (status 127), never wrapped.
inline bool fitsInventory(size_t size) { return size < kNoRecord; }
inline UpdateError inventoryTooLarge(size_t size) {
  return updateError(kExitInternal, "installed-update inventory too large: %zu entries", size);
}

struct InstalledUpdate {
  PackedId id;
  uint32_t obsoletes = 0;      // of Inventory::listed; its requirements follow
  uint32_t requirements = 0;   // "requires", up to the next record's obsoletes
};

// An ID of another form: its text in Inventory::otherText, split as UpdateIdView splits it.
struct OtherId {
  uint32_t at = 0;
  uint32_t length = 0;
  uint32_t baseLength = 0;
  int revision = 0;
};

struct Inventory {
  FlatArray<InstalledUpdate> records;
  FlatArray<PackedId> listed;
  FlatArray<OtherId> otherIds;
  FlatArray<char> otherText;

  // Set by resolve.
  std::shared_ptr<const InventoryIndex> index;
  std::vector<bool> visited;               // by record number, set by the removal-order walk

  // Keeps the ID, its text too when it is of another form; none when that
  // text would not fit.
  std::optional<PackedId> add(const UpdateIdView& id);
  UpdateId split(PackedId id) const;
  std::string text(PackedId id) const { return split(id).text; }
  int revision(PackedId id) const { return id.isCommon() ? id.revision() : otherIds[id.otherPosition()].revision; }
  std::string_view otherTextOf(PackedId id) const;
  bool hasText(PackedId id, std::string_view text) const;

  std::span<const PackedId> obsoletes(const InstalledUpdate& r) const { return slice(listed, r.obsoletes, r.requirements); }
  std::span<const PackedId> requirements(const InstalledUpdate& r) const {
    return slice(listed, r.requirements, requirementsEnd(r));
  }
  uint32_t requirementsEnd(const InstalledUpdate& r) const {
    return &r + 1 == records.end() ? static_cast<uint32_t>(listed.size()) : (&r + 1)->obsoletes;
  }

 private:
  template <typename T>
  static std::span<const T> slice(const FlatArray<T>& all, size_t first, size_t end) {
    return std::span<const T>(all).subspan(first, end - first);
  }
};

#include "updates/base_table.h"

#include <bit>
#include <functional>

namespace {

constexpr size_t kInSlot = sizeof(uint64_t);

bool isShort(std::string_view base) { return base.size() <= kInSlot; }

uint64_t bytesOf(std::string_view base) {
  uint64_t value = 0;
  for (size_t i = 0; i < base.size(); ++i) value |= uint64_t{static_cast<unsigned char>(base[i])} << (8 * i);
  return value;
}

// What the first slot is chosen by: a short base's bytes, a long one's hash.
uint64_t valueOf(std::string_view base) {
  return isShort(base) ? bytesOf(base) : std::hash<std::string_view>{}(base);
}

}  // namespace

BaseTable::BaseTable(size_t expected) : slots_(std::bit_ceil(expected * 2 + 16)) {}

size_t BaseTable::firstSlot(uint64_t value, size_t length) const {
  return (((value ^ length) * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
}

bool BaseTable::holds(const Slot& slot, std::string_view base, uint64_t value) const {
  if (slot.length != base.size()) return false;
  return isShort(base) ? slot.key == value : longBases_[slot.key] == base;
}

// The slot that holds the base, or the empty slot where it would go.
size_t BaseTable::slotOf(std::string_view base) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t value = valueOf(base);
  for (size_t slot = firstSlot(value, base.size());; slot = (slot + 1) & mask)
    if (slots_[slot].number == kNone || holds(slots_[slot], base, value)) return slot;
}

// Every base is in the table once, so each goes to the first empty slot of
// its probe.
void BaseTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.number == kNone) continue;
    const uint64_t value = s.length <= kInSlot ? s.key : std::hash<std::string_view>{}(longBases_[s.key]);
    size_t slot = firstSlot(value, s.length);
    while (slots_[slot].number != kNone) slot = (slot + 1) & mask;
    slots_[slot] = s;
  }
}

uint32_t BaseTable::add(std::string_view base) {
  size_t slot = slotOf(base);
  if (slots_[slot].number != kNone) return slots_[slot].number;
  if ((count_ + 1) * 2 > slots_.size()) {
    grow();
    slot = slotOf(base);
  }
  slots_[slot] = {isShort(base) ? bytesOf(base) : longBases_.size(), static_cast<uint32_t>(base.size()), count_};
  if (!isShort(base)) longBases_.push_back(base);
  return count_++;
}

uint32_t BaseTable::find(std::string_view base) const { return slots_[slotOf(base)].number; }

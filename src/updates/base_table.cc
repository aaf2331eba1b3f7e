#include "updates/base_table.h"

#include <bit>
#include <functional>

namespace {

constexpr size_t kInSlot = sizeof(uint64_t);

}  // namespace

BaseTable::BaseTable(size_t expected) : slots_(std::bit_ceil(expected * 2 + 16)) { bases_.reserve(expected); }

BaseTable::Key BaseTable::keyOf(std::string_view base) {
  Key key{0, static_cast<uint32_t>(base.size())};
  if (base.size() <= kInSlot) {
    for (size_t i = 0; i < base.size(); ++i) key.value |= uint64_t{static_cast<unsigned char>(base[i])} << (8 * i);
  } else {
    key.value = std::hash<std::string_view>{}(base);
  }
  return key;
}

// The slot that holds the base, or the empty slot where it would go.
size_t BaseTable::slotOf(std::string_view base, Key key) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t mixed = (key.value ^ key.length) * 0x9E3779B97F4A7C15ULL;
  for (size_t slot = (mixed >> 32) & mask;; slot = (slot + 1) & mask) {
    const Slot& s = slots_[slot];
    if (s.number == kNone) return slot;
    if (s.key == key.value && s.length == key.length && (key.length <= kInSlot || bases_[s.number] == base))
      return slot;
  }
}

void BaseTable::grow() {
  slots_.assign(slots_.size() * 2, Slot{});
  for (uint32_t number = 0; number < bases_.size(); ++number) {
    const Key key = keyOf(bases_[number]);
    slots_[slotOf(bases_[number], key)] = {key.value, key.length, number};
  }
}

uint32_t BaseTable::add(std::string_view base) {
  const Key key = keyOf(base);
  size_t slot = slotOf(base, key);
  if (slots_[slot].number != kNone) return slots_[slot].number;
  if ((bases_.size() + 1) * 2 > slots_.size()) {
    grow();
    slot = slotOf(base, key);
  }
  const auto number = static_cast<uint32_t>(bases_.size());
  bases_.push_back(base);
  slots_[slot] = {key.value, key.length, number};
  return number;
}

uint32_t BaseTable::find(std::string_view base) const { return slots_[slotOf(base, keyOf(base))].number; }

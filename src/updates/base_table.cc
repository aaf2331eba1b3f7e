#include "updates/base_table.h"

#include <bit>
#include <functional>

namespace {

size_t hashOf(std::string_view base) { return std::hash<std::string_view>{}(base); }

}  // namespace

BaseTable::BaseTable(size_t expected) : slots_(std::bit_ceil(expected * 2 + 16)) {
  bases_.reserve(expected);
  hashes_.reserve(expected);
}

// The slot that holds the base, or the empty slot where it would go.
size_t BaseTable::slotOf(std::string_view base, size_t hash) const {
  const size_t mask = slots_.size() - 1;
  const auto tag = static_cast<uint32_t>(hash >> 32);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& s = slots_[slot];
    if (s.number == kNone || (s.hash == tag && bases_[s.number] == base)) return slot;
  }
}

void BaseTable::grow() {
  slots_.assign(slots_.size() * 2, Slot{});
  for (uint32_t number = 0; number < bases_.size(); ++number)
    slots_[slotOf(bases_[number], hashes_[number])] = {number, static_cast<uint32_t>(hashes_[number] >> 32)};
}

uint32_t BaseTable::add(std::string_view base) {
  const size_t hash = hashOf(base);
  size_t slot = slotOf(base, hash);
  if (slots_[slot].number != kNone) return slots_[slot].number;
  if ((bases_.size() + 1) * 2 > slots_.size()) {
    grow();
    slot = slotOf(base, hash);
  }
  const auto number = static_cast<uint32_t>(bases_.size());
  bases_.push_back(base);
  hashes_.push_back(hash);
  slots_[slot] = {number, static_cast<uint32_t>(hash >> 32)};
  return number;
}

uint32_t BaseTable::find(std::string_view base) const { return slots_[slotOf(base, hashOf(base))].number; }

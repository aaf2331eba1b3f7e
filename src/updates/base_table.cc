#include "updates/base_table.h"

#include <bit>
#include <functional>

BaseTable::BaseTable(size_t expected) : slots_(std::bit_ceil(expected * 2 + 16), kNone) { bases_.reserve(expected); }

// The slot that holds the base, or the empty slot where it would go.
size_t BaseTable::slotOf(std::string_view base) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = std::hash<std::string_view>{}(base) & mask;; slot = (slot + 1) & mask)
    if (slots_[slot] == kNone || bases_[slots_[slot]] == base) return slot;
}

void BaseTable::grow() {
  slots_.assign(slots_.size() * 2, kNone);
  for (uint32_t number = 0; number < bases_.size(); ++number) slots_[slotOf(bases_[number])] = number;
}

uint32_t BaseTable::add(std::string_view base) {
  size_t slot = slotOf(base);
  if (slots_[slot] != kNone) return slots_[slot];
  if ((bases_.size() + 1) * 2 > slots_.size()) {
    grow();
    slot = slotOf(base);
  }
  const auto number = static_cast<uint32_t>(bases_.size());
  bases_.push_back(base);
  slots_[slot] = number;
  return number;
}

uint32_t BaseTable::find(std::string_view base) const { return slots_[slotOf(base)]; }

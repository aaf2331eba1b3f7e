#include "updates/base_table.h"

#include <functional>
#include <new>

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

constexpr size_t kSixDigitValues = 1000000;
constexpr size_t kFirstSlots = 16;

}  // namespace

// The table of other bases starts small: nearly every base has six digits.
BaseTable::BaseTable() : sixDigits_(static_cast<uint32_t*>(calloc(kSixDigitValues, sizeof(uint32_t)))), slots_(kFirstSlots) {
  if (!sixDigits_) throw std::bad_alloc();
}

// The entry of a base of six digits, or null for a base of another form.
uint32_t* BaseTable::numberOfSixDigits(std::string_view base) const {
  if (base.size() != 6) return nullptr;
  uint32_t value = 0;
  for (const char c : base) {
    if (c < '0' || c > '9') return nullptr;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return &sixDigits_[value];
}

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
  uint32_t* entry = numberOfSixDigits(base);
  if (entry == nullptr) return addToTable(base);
  return addSixDigits(static_cast<uint32_t>(entry - sixDigits_.get()));
}

uint32_t BaseTable::addSixDigits(uint32_t value) {
  uint32_t& entry = sixDigits_[value];
  if (entry == 0) entry = ++count_;
  return entry - 1;
}

uint32_t BaseTable::addToTable(std::string_view base) {
  size_t slot = slotOf(base);
  if (slots_[slot].number != kNone) return slots_[slot].number;
  if ((inTable_ + 1) * 2 > slots_.size()) {
    grow();
    slot = slotOf(base);
  }
  slots_[slot] = {isShort(base) ? bytesOf(base) : longBases_.size(), static_cast<uint32_t>(base.size()), count_};
  if (!isShort(base)) longBases_.push_back(base);
  ++inTable_;
  return count_++;
}

uint32_t BaseTable::find(std::string_view base) const {
  if (const uint32_t* entry = numberOfSixDigits(base)) return *entry - 1;  // 0 - 1 is kNone
  return slots_[slotOf(base)].number;
}

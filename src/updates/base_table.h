// Numbers for the bases of an inventory. A base of six digits, the form of
// nearly every one, is numbered through an array indexed by its value; any
// other goes to an open-addressing table in one flat array, where a base of
// up to eight bytes is held in its slot as a number, so that a probe reads
// nothing else, and a longer one is kept aside as a view into the records'
// own strings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

class BaseTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  BaseTable();

  // The base's number, numbering it next when it is new. The text must
  // outlive the table.
  uint32_t add(std::string_view base);
  // The base's number, or kNone.
  uint32_t find(std::string_view base) const;
  // The same for a base of six digits, given by its value.
  uint32_t addSixDigits(uint32_t value);
  uint32_t findSixDigits(uint32_t value) const { return sixDigits_[value] - 1; }  // 0 - 1 is kNone
  size_t size() const { return count_; }

 private:
  struct Free {
    void operator()(uint32_t* numbers) const { free(numbers); }
  };
  uint32_t* numberOfSixDigits(std::string_view base) const;
  uint32_t addToTable(std::string_view base);

  struct Slot {
    uint64_t key = 0;  // a short base's bytes, or where a long one is kept aside
    uint32_t length = 0;
    uint32_t number = kNone;
  };
  size_t slotOf(std::string_view base) const;
  size_t firstSlot(uint64_t value, size_t length) const;
  bool holds(const Slot& slot, std::string_view base, uint64_t value) const;
  void grow();

  uint32_t count_ = 0;
  uint32_t inTable_ = 0;  // the bases of other forms
  // By the value of a six-digit base: its number + 1, 0 while it has none.
  // Zeroed by the system: only the pages of the values met are ever touched.
  std::unique_ptr<uint32_t[], Free> sixDigits_;
  std::vector<std::string_view> longBases_;
  std::vector<Slot> slots_;  // a power of two long, at most half full
};

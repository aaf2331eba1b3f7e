// Numbers for the bases of an inventory: an open-addressing table in one
// flat array. A base of up to eight bytes (the usual six digits) is held in
// its slot as a number, so that a probe reads nothing else; a longer one is
// compared with its text, a view into the records' own strings.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>


class BaseTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit BaseTable(size_t expected);

  // The base's number, numbering it next when it is new. The text must
  // outlive the table.
  uint32_t add(std::string_view base);
  // The base's number, or kNone.
  uint32_t find(std::string_view base) const;
  size_t size() const { return bases_.size(); }

 private:
  // A base as its slot holds it: its bytes, or its hash when it is long.
  struct Key {
    uint64_t value;
    uint32_t length;
  };
  struct Slot {
    uint64_t key = 0;
    uint32_t length = 0;
    uint32_t number = kNone;
  };
  static Key keyOf(std::string_view base);
  size_t slotOf(std::string_view base, Key key) const;
  void grow();

  std::vector<std::string_view> bases_;  // by number
  std::vector<Slot> slots_;              // a power of two long, at most half full
};

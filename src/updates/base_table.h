// Numbers for the bases of an inventory: an open-addressing table of views
// into the records' own strings, so that a lookup touches one flat array
// instead of a chain of nodes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/large_memory.h"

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
  struct Slot {
    uint32_t number = kNone;
    uint32_t hash = 0;  // the base's, so that most probes need not read the text
  };
  size_t slotOf(std::string_view base, size_t hash) const;
  void grow();

  LargeVector<std::string_view> bases_;  // by number
  LargeVector<size_t> hashes_;           // by number
  LargeVector<Slot> slots_;              // a power of two long, at most half full
};

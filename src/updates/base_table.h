// Numbers for the bases of an inventory: an open-addressing table of views
// into the records' own strings, so that a lookup touches one flat array
// instead of a chain of nodes.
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
  size_t slotOf(std::string_view base) const;
  void grow();

  std::vector<std::string_view> bases_;  // by number
  std::vector<uint32_t> slots_;          // a power of two long, at most half full
};

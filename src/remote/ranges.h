// System names in the range notation administrators of many systems know:
// "web[01-40]", "db[1-3,7],mail". A range keeps the width of its first
// number, so "web[01-40]" names web01 to web40.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

// More names than this from one list is refused rather than made.
inline constexpr size_t kMostNamesInAList = 65536;

// The names of a comma list, in order, repeats included; or why the list is
// refused. An empty item yields an empty name, which the caller refuses.
struct Expansion {
  std::vector<std::string> names;
  std::string error;
};
Expansion expandNames(std::string_view list);

// The names folded back into the notation, each prefix in the order of its
// first name and its numbers in ascending order: "web[01-03,07],mail".
std::string foldNames(const std::vector<std::string>& names);

}  // namespace remote

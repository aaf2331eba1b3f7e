// Random texts for the tests of line readers: runs of one byte whose lengths
// fall around the limits a reader cuts at, each followed by a newline or not.
#pragma once

#include <random>
#include <span>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string randomRuns(std::mt19937* random, std::span<const int> lengths, std::string_view bytes, int mostRuns) {
  std::string text;
  const int runs = std::uniform_int_distribution<int>(0, mostRuns)(*random);
  for (int run = 0; run < runs; ++run) {
    const int length = lengths[std::uniform_int_distribution<size_t>(0, lengths.size() - 1)(*random)];
    text.append(static_cast<size_t>(length), bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(*random)]);
    if ((*random)() % 2 != 0) text += '\n';
  }
  return text;
}

}  // namespace testsupport

// Reads a pkginfo file in blocks and hands it out in the lines that fgets
// with a buffer of 5000 bytes gives: through the first newline, or the first
// 4999 bytes of a longer line.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

class PkginfoLines {
 public:
  static constexpr size_t kLineMax = 4999;
  using Line = std::array<char, kLineMax>;

  explicit PkginfoLines(int fd) : fd_(fd) {}

  // The next line, zero bytes inside it included: where it was read when it
  // lies whole in one block, else gathered into *spare. Empty at the end of
  // the file or after a read error (a line cut short by the error is
  // dropped, as fgets drops it). Valid until the next call.
  std::string_view next(Line* spare);

 private:
  bool refill();  // false at the end of the file or on an error
  std::string_view gathered(Line* spare);

  int fd_;
  std::array<char, 16 * 1024> block_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

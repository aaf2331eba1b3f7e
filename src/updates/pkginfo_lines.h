// Reads a pkginfo file in blocks and hands it out in the lines that fgets
// with a buffer of 5000 bytes gives: through the first newline, or the first
// 4999 bytes of a longer line.
#pragma once

#include <array>
#include <cstddef>

class PkginfoLines {
 public:
  static constexpr size_t kLineMax = 4999;
  using Line = std::array<char, kLineMax + 1>;

  explicit PkginfoLines(int fd) : fd_(fd) {}

  // Copies the next line into *line, followed by a zero byte, and returns the
  // number of bytes read, zero bytes inside the line included; 0 at the end
  // of the file or after a read error (a line cut short by the error is
  // dropped, as fgets drops it).
  size_t next(Line* line);

 private:
  bool refill();  // false at the end of the file or on an error

  int fd_;
  std::array<char, 16 * 1024> block_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

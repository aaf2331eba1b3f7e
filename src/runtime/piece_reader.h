// Reads a stream in large blocks and hands it out in the pieces that fgets
// with a buffer of 1000 bytes gives: at most 999 bytes, ending after a
// newline when one comes within them.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class PieceReader {
 public:
  // beforeRead runs before each read of the stream, which may wait.
  PieceReader(int fd, std::function<void()> beforeRead);

  // The next piece with its newline dropped, terminated; null at the end of
  // the input or after a read error (a piece cut short by the error is
  // dropped, as fgets drops it). Valid until the next call.
  const char* next();
  // The length of the last piece as a string: up to its first NUL byte.
  size_t length() const { return length_; }

 private:
  bool refill();  // false at the end of the input or on an error
  size_t nulFrom(size_t from) const;
  void consume(size_t size, size_t skipped);


  static constexpr size_t kPieceMax = 999;
  int fd_;
  std::function<void()> beforeRead_;
  std::vector<char> block_;
  size_t start_ = 0;
  size_t end_ = 0;
  // Where the first NUL byte at or after start_ stands (end_ when none):
  // the pieces before it are measured without a look at their bytes.
  size_t nul_ = 0;
  size_t length_ = 0;
  bool atEnd_ = false;
  char piece_[kPieceMax + 1];
};

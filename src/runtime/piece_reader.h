// Reads a stream in large blocks and hands it out in the pieces that fgets
// with a buffer of 1000 bytes gives: at most 999 bytes, ending after a
// newline when one comes within them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class PieceReader {
 public:
  // beforeRead runs before each read of the stream, which may wait.
  PieceReader(int fd, std::function<void()> beforeRead);

  // The next piece with its newline dropped, terminated; null at the end of
  // the input or after a read error (a piece cut short by the error is
  // dropped, as fgets drops it). Valid until the next call. A line that
  // ends within the block is taken here, without a call, its newline
  // replaced by the terminator until the next call.
  const char* next() {
    block_[droppedNewline_] = '\n';
    const size_t newline = nextNewline();
    if (newline - start_ >= kPieceMax) return nextOtherwise();
    char* const begin = block_.get() + start_;
    const size_t size = newline - start_;
    block_[newline] = '\0';
    droppedNewline_ = newline;
    consume(size, 1);
    inPlace_ = length_ == size;
    return begin;
  }
  // Hands each whole line that the block holds from here on, up to the first
  // that next() has to cut, measure or wait for, to take(line, length): in
  // place, without its newline, which is back when take returns.
  template <typename Take>
  void takeWholeLines(Take&& take) {
    char* const block = block_.get();
    block[droppedNewline_] = '\n';
    droppedNewline_ = kSpare;
    size_t start = start_;
    size_t word = start / kWordBits;
    uint64_t bits = newlines_[word] & (~uint64_t{0} << (start % kWordBits));
    for (;;) {
      while (bits == 0) {
        if (++word * kWordBits >= end_) {
          start_ = start;
          return;
        }
        bits = newlines_[word];
      }
      const size_t newline = word * kWordBits + static_cast<size_t>(__builtin_ctzll(bits));
      if (newline - start >= kPieceMax || nul_ < newline) break;
      bits &= bits - 1;
      block[newline] = '\0';
      take(block + start, newline - start);
      block[newline] = '\n';
      start = newline + 1;
    }
    start_ = start;
  }
  // Whether blocks are looked at 32 bytes at a time where the processor can
  // (the default), or 16.
  static void markNewlinesWide(bool wide);

  // The length of the last piece as a string: up to its first NUL byte.
  size_t length() const { return length_; }
  // Whether the last piece stands in the block, whole, with its newline
  // after it (once the next piece is asked for), until the next read of
  // the stream: true for a line of fewer than 1000 bytes without a NUL byte.
  bool inPlace() const { return inPlace_; }

 private:
  static constexpr size_t kPieceMax = 999;
  // Below 128 KiB: the C library then takes the block from its heap, and a
  // read of the pipe stays below the 128 KiB a writer such as cat hands over
  // at a time. Reads of 128 KiB into a block mapped apart, as the library
  // maps one of that size, took the system twice as long to copy (23 MB
  // from cat: 33 ms against 17), and a block this size stays in the
  // processor's cache while its lines are decided.
  static constexpr size_t kBlockSize = 120 * 1024;
  static constexpr size_t kSpare = kBlockSize;  // a byte after the block, where no newline was dropped
  static constexpr size_t kWordBits = 64;

  const char* nextOtherwise();
  bool refill();  // false at the end of the input or on an error
  size_t nulFrom(size_t from) const;
  size_t markNewlines(size_t from);
  // Where the first newline at or after start_ stands among the bytes read;
  // kPieceMax or more bytes after start_ when none is within them.
  size_t nextNewline() const {
    size_t word = start_ / kWordBits;
    uint64_t bits = newlines_[word] & (~uint64_t{0} << (start_ % kWordBits));
    while (bits == 0) {
      if (++word * kWordBits >= end_ || word * kWordBits >= start_ + kPieceMax) return start_ + kPieceMax;
      bits = newlines_[word];
    }
    return word * kWordBits + static_cast<size_t>(__builtin_ctzll(bits));
  }
  // Takes the piece of size bytes at start_, and the skipped bytes after it.
  void consume(size_t size, size_t skipped) {
    length_ = nul_ - start_ < size ? nul_ - start_ : size;
    start_ += size + skipped;
    if (nul_ < start_) nul_ = nulFrom(start_);
  }

  int fd_;
  std::function<void()> beforeRead_;
  std::unique_ptr<char[]> block_;  // not cleared: only what was read is looked at
  // One bit for each newline among the bytes read, a word for every 64 of
  // them; the bits past the bytes read are clear.
  std::unique_ptr<uint64_t[]> newlines_;
  size_t droppedNewline_ = kSpare;  // where the terminator of the last piece stands
  size_t start_ = 0;
  size_t end_ = 0;
  // Where the first NUL byte at or after start_ stands (end_ when none):
  // the pieces before it are measured without a look at their bytes.
  size_t nul_ = 0;
  size_t length_ = 0;
  bool atEnd_ = false;
  bool inPlace_ = false;
  char piece_[kPieceMax + 1];
};

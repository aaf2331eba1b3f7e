#include "runtime/piece_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// One bit for each newline among the size bytes at bytes (size at most 64).
uint64_t newlineBits(const char* bytes, size_t size) {
#if defined(__SSE2__)
  if (size == 64) {
    using Bytes = char __attribute__((vector_size(16), aligned(1)));
    const Bytes newline = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                           '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
    uint64_t bits = 0;
    for (int part = 3; part >= 0; --part) {
      Bytes sixteen;
      memcpy(&sixteen, bytes + 16 * part, sizeof sixteen);
      const auto equal = static_cast<Bytes>(sixteen == newline);
      bits = bits << 16 | static_cast<uint16_t>(__builtin_ia32_pmovmskb128(equal));
    }
    return bits;
  }
#endif
  uint64_t bits = 0;
  for (size_t i = 0; i < size; ++i) bits |= static_cast<uint64_t>(bytes[i] == '\n') << i;
  return bits;
}

}  // namespace

PieceReader::PieceReader(int fd, std::function<void()> beforeRead)
    : fd_(fd),
      beforeRead_(std::move(beforeRead)),
      block_(new char[kBlockSize + 1]),
      newlines_(new uint64_t[kBlockSize / kWordBits + 1]) {
  newlines_[0] = 0;
}

// Where the first NUL byte at or after from stands, or end_.
size_t PieceReader::nulFrom(size_t from) const {
  const void* nul = memchr(block_.get() + from, '\0', end_ - from);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - block_.get()) : end_;
}

// The words from the one that holds from to the end of the bytes read, and
// the next word clear.
void PieceReader::markNewlines(size_t from) {
  for (size_t word = from / kWordBits; word * kWordBits < end_; ++word) {
    const size_t at = word * kWordBits;
    newlines_[word] = newlineBits(block_.get() + at, std::min(kWordBits, end_ - at));
  }
  newlines_[(end_ + kWordBits - 1) / kWordBits] = 0;
}

// The piece that the block does not hold whole with its newline: one cut at
// 999 bytes, the last of the input, or one that needs more of the stream.
const char* PieceReader::nextOtherwise() {
  for (;;) {
    if (nextNewline() - start_ < kPieceMax) return next();
    const size_t available = end_ - start_;
    if (available >= kPieceMax || (atEnd_ && available > 0)) {
      const size_t window = std::min(available, kPieceMax);
      memcpy(piece_, block_.get() + start_, window);
      piece_[window] = '\0';
      consume(window, 0);
      inPlace_ = false;
      return piece_;
    }
    if (atEnd_ || !refill()) return nullptr;
  }
}

// Keeps the unread rest at the front of the block and reads behind it; the
// block always has room for a whole piece. What was handed out stays in
// place until beforeRead has run.
bool PieceReader::refill() {
  beforeRead_();
  if (start_ > 0) {
    memmove(block_.get(), block_.get() + start_, end_ - start_);
    end_ -= start_;
    nul_ -= start_;
    start_ = 0;
    markNewlines(0);
  }
  droppedNewline_ = kSpare;
  for (;;) {
    const ssize_t got = read(fd_, block_.get() + end_, kBlockSize - end_);
    if (got > 0) {
      const size_t before = end_;
      end_ += static_cast<size_t>(got);
      if (nul_ >= before) nul_ = nulFrom(before);
      markNewlines(before);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return true;
    }
    if (errno != EINTR) return false;
  }
}

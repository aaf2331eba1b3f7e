#include "runtime/piece_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kBlockSize = 256 * 1024;

}  // namespace

PieceReader::PieceReader(int fd, std::function<void()> beforeRead)
    : fd_(fd), beforeRead_(std::move(beforeRead)), block_(kBlockSize) {}

// Where the first NUL byte at or after from stands, or end_.
size_t PieceReader::nulFrom(size_t from) const {
  const void* nul = memchr(block_.data() + from, '\0', end_ - from);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - block_.data()) : end_;
}

// Takes the piece of size bytes at start_, and the skipped bytes after it.
void PieceReader::consume(size_t size, size_t skipped) {
  length_ = std::min(nul_ - start_, size);
  start_ += size + skipped;
  if (nul_ < start_) nul_ = nulFrom(start_);
}

const char* PieceReader::next() {
  for (;;) {
    const size_t available = end_ - start_;
    char* begin = block_.data() + start_;
    const size_t window = std::min(available, kPieceMax);
    const auto* newline = static_cast<char*>(memchr(begin, '\n', window));
    if (newline != nullptr || available >= kPieceMax || (atEnd_ && available > 0)) {
      if (newline != nullptr) {
        // The newline is consumed: the piece ends in place.
        const size_t length = static_cast<size_t>(newline - begin);
        block_[start_ + length] = '\0';
        consume(length, 1);
        return begin;
      }
      memcpy(piece_, begin, window);
      piece_[window] = '\0';
      consume(window, 0);
      return piece_;
    }
    if (atEnd_ || !refill()) return nullptr;
  }
}

// Keeps the unread rest at the front of the block and reads behind it; the
// block always has room for a whole piece.
bool PieceReader::refill() {
  if (start_ > 0) {
    memmove(block_.data(), block_.data() + start_, end_ - start_);
    end_ -= start_;
    nul_ -= start_;
    start_ = 0;
  }
  beforeRead_();
  for (;;) {
    const ssize_t got = read(fd_, block_.data() + end_, block_.size() - end_);
    if (got > 0) {
      const size_t before = end_;
      end_ += static_cast<size_t>(got);
      if (nul_ >= before) nul_ = nulFrom(before);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return true;
    }
    if (errno != EINTR) return false;
  }
}

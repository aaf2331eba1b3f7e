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
        start_ += length + 1;
        return begin;
      }
      memcpy(piece_, begin, window);
      piece_[window] = '\0';
      start_ += window;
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
    start_ = 0;
  }
  beforeRead_();
  for (;;) {
    const ssize_t got = read(fd_, block_.data() + end_, block_.size() - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return true;
    }
    if (errno != EINTR) return false;
  }
}

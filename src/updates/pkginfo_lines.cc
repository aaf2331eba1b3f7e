/*
 * Cuts what read() delivers into pieces of at most kLineMax bytes. A line lying whole in the block
 * is returned as a view into it; one broken by the block's end is copied together by gathered, and
 * both paths call refill once start_ meets end_.
 */
#include "updates/pkginfo_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::string_view PkginfoLines::next(Line* spare) {
  if (start_ == end_ && !refill()) return {};
  const char* begin = block_.data() + start_;
  const size_t window = std::min(end_ - start_, kLineMax);
  if (const auto* newline = static_cast<const char*>(memchr(begin, '\n', window))) {
    const auto length = static_cast<size_t>(newline - begin) + 1;
    start_ += length;
    return {begin, length};
  }
  // A 6000-byte line comes out as 4999 bytes, then 1001.
  if (window == kLineMax) {
    start_ += kLineMax;
    return {begin, kLineMax};
  }
  return gathered(spare);
}

// A line that goes on past the block: what the block holds of it, then the
// next blocks', each block read when the one before is used up.
std::string_view PkginfoLines::gathered(Line* spare) {
  size_t length = 0;
  while (length < kLineMax) {
    if (start_ == end_ && !refill()) {
      // An error drops the partial line; the end of the file hands it out without a newline.
      if (failed_) return {};
      break;
    }
    const char* begin = block_.data() + start_;
    const size_t window = std::min(end_ - start_, kLineMax - length);
    const auto* newline = static_cast<const char*>(memchr(begin, '\n', window));
    const size_t taken = newline != nullptr ? static_cast<size_t>(newline - begin) + 1 : window;
    memcpy(spare->data() + length, begin, taken);
    length += taken;
    start_ += taken;
    if (newline != nullptr) break;
  }
  return {spare->data(), length};
}

bool PkginfoLines::refill() {
  // Both outcomes stick, so later calls return empty without another read.
  if (atEnd_ || failed_) return false;
  start_ = end_ = 0;
  for (;;) {
    const ssize_t got = read(fd_, block_.data(), block_.size());
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    // At the end of the file errno may be stale, so got is tested first.
    if (got == 0 || errno != EINTR) {
      atEnd_ = got == 0;
      failed_ = got < 0;
      return false;
    }
  }
}

#include "updates/pkginfo_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

size_t PkginfoLines::next(Line* line) {
  size_t length = 0;
  while (length < kLineMax) {
    if (start_ == end_ && !refill()) {
      if (failed_) return 0;
      break;
    }
    const char* begin = block_.data() + start_;
    const size_t window = std::min(end_ - start_, kLineMax - length);
    const auto* newline = static_cast<const char*>(memchr(begin, '\n', window));
    const size_t taken = newline != nullptr ? static_cast<size_t>(newline - begin) + 1 : window;
    memcpy(line->data() + length, begin, taken);
    length += taken;
    start_ += taken;
    if (newline != nullptr) break;
  }
  (*line)[length] = '\0';
  return length;
}

bool PkginfoLines::refill() {
  if (atEnd_ || failed_) return false;
  start_ = end_ = 0;
  for (;;) {
    const ssize_t got = read(fd_, block_.data(), block_.size());
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got == 0 || errno != EINTR) {
      atEnd_ = got == 0;
      failed_ = got < 0;
      return false;
    }
  }
}

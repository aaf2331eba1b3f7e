#include "updates/report_text.h"

#include <cerrno>

namespace {

// Most of a report arrives in one read of this size, or a few.
constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

bool ReportText::grow() {
  const size_t capacity = capacity_ == 0 ? kBlock : capacity_ * 2;
  char* data = static_cast<char*>(realloc(data_.get(), capacity));
  if (data == nullptr) return false;
  data_.release();
  data_.reset(data);
  capacity_ = capacity;
  return true;
}

bool ReportText::readFrom(FILE* stream) {
  for (;;) {
    if (capacity_ - size_ < kBlock && !grow()) {
      errno = ENOMEM;
      return false;
    }
    const size_t room = capacity_ - size_;
    errno = 0;
    const size_t got = fread(data_.get() + size_, 1, room, stream);
    size_ += got;
    if (got < room) break;
  }
  if (ferror(stream) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

#include "updates/report_text.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

// Most of a report arrives in one read of this size, or a few.
constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

ReportText::~ReportText() { free(data_); }

ReportText::ReportText(ReportText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ReportText& ReportText::operator=(ReportText&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

bool ReportText::grow() {
  const size_t capacity = capacity_ == 0 ? kBlock : capacity_ * 2;
  // A large block grows by being remapped, without a copy.
  void* data = realloc(data_, capacity);
  if (data == nullptr) return false;
  data_ = static_cast<char*>(data);
  capacity_ = capacity;
  return true;
}

// One byte of the buffer stays for the NUL after the text.
bool ReportText::readFrom(FILE* stream) {
  const bool complete = readAll(stream);
  if (data_ != nullptr) data_[size_] = '\0';
  return complete;
}

bool ReportText::readAll(FILE* stream) {
  for (;;) {
    if (capacity_ - size_ <= kBlock && !grow()) {
      errno = ENOMEM;
      return false;
    }
    const size_t room = capacity_ - size_ - 1;
    errno = 0;
    const size_t got = fread(data_ + size_, 1, room, stream);
    size_ += got;
    if (got < room) break;
  }
  if (ferror(stream) == 0) return true;
  if (errno == 0) errno = EIO;
  return false;
}

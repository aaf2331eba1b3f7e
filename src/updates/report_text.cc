#include "updates/report_text.h"

#include <cerrno>
#include <cstring>

namespace {

// Each read waits for this much, as much as the tool's pipe holds: the tool
// fills the pipe while the block is parsed, and the two seldom wait on each
// other's copies.
constexpr size_t kRead = size_t{1} << 20;
constexpr size_t kBlock = 2 * kRead;

}  // namespace

// Room for one more read and the NUL and the slack after it; a line longer
// than the block makes it grow.
bool ReportText::makeRoom() {
  if (capacity_ - filled_ > kRead + kSlack) return true;
  const size_t capacity = capacity_ == 0 ? kBlock : capacity_ * 2;
  char* data = static_cast<char*>(realloc(data_.get(), capacity));
  if (data == nullptr) return false;
  data_.release();
  data_.reset(data);
  capacity_ = capacity;
  return true;
}

bool ReportText::handOverWholeLines(const LinesParser& parse) {
  const char* start = data_.get();
  const auto* newline = static_cast<const char*>(memrchr(start, '\n', filled_));
  if (newline == nullptr) return true;
  if (!parse(std::string_view(start, static_cast<size_t>(newline + 1 - start)))) return false;
  const size_t cut = filled_ - static_cast<size_t>(newline + 1 - start);
  memmove(data_.get(), newline + 1, cut);
  filled_ = cut;
  return true;
}

bool ReportText::readFrom(FILE* stream, const LinesParser& parse) {
  size_t got = kRead;
  int readErrno = 0;
  while (got == kRead) {
    if (!makeRoom()) {
      errno = ENOMEM;
      return false;
    }
    errno = 0;
    got = fread(data_.get() + filled_, 1, kRead, stream);
    readErrno = errno;
    filled_ += got;
    if (!handOverWholeLines(parse)) return true;
  }
  const int readError = ferror(stream) != 0 ? (readErrno != 0 ? readErrno : EIO) : 0;
  if (data_) {
    data_.get()[filled_] = '\0';
    if (filled_ != 0) parse(std::string_view(data_.get(), filled_));
    filled_ = 0;
  }
  errno = readError;
  return readError == 0;
}

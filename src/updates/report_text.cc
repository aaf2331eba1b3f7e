#include "updates/report_text.h"

#include <cerrno>
#include <cstring>

namespace {

// Each read waits for this much, so that parsing follows the tool closely.
constexpr size_t kRead = size_t{64} << 10;
constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

// Room for one more read and the NUL after it. A block that holds no whole
// line yet grows in place, as nothing points into it; otherwise the line it
// ends with moves into a new block.
bool ReportText::makeRoom() {
  if (!blocks_.empty() && blocks_.back().capacity - blocks_.back().filled > kRead) return true;
  if (!blocks_.empty() && blocks_.back().parsed == 0) {
    Block& block = blocks_.back();
    const size_t capacity = block.capacity * 2;
    char* data = static_cast<char*>(realloc(block.data.get(), capacity));
    if (data == nullptr) return false;
    block.data.release();
    block.data.reset(data);
    block.capacity = capacity;
    return true;
  }
  const size_t cut = blocks_.empty() ? 0 : blocks_.back().filled - blocks_.back().parsed;
  const size_t capacity = cut + kRead < kBlock ? kBlock : 2 * (cut + kRead);
  Block next{std::unique_ptr<char, Free>(static_cast<char*>(malloc(capacity))), capacity, cut, 0};
  if (next.data == nullptr) return false;
  if (cut != 0) {
    Block& last = blocks_.back();
    memcpy(next.data.get(), last.data.get() + last.parsed, cut);
    last.filled = last.parsed;
  }
  blocks_.push_back(std::move(next));
  return true;
}

void ReportText::handOverWholeLines(const LinesParser& parse) {
  Block& block = blocks_.back();
  const char* start = block.data.get() + block.parsed;
  const auto* newline = static_cast<const char*>(memrchr(start, '\n', block.filled - block.parsed));
  if (newline == nullptr) return;
  const size_t length = static_cast<size_t>(newline + 1 - start);
  block.parsed += length;
  parse(std::string_view(start, length));
}

bool ReportText::readFrom(FILE* stream, const LinesParser& parse) {
  size_t got = kRead;
  int readErrno = 0;
  while (got == kRead) {
    if (!makeRoom()) {
      errno = ENOMEM;
      return false;
    }
    Block& block = blocks_.back();
    errno = 0;
    got = fread(block.data.get() + block.filled, 1, kRead, stream);
    readErrno = errno;
    block.filled += got;
    handOverWholeLines(parse);
  }
  const int readError = ferror(stream) != 0 ? (readErrno != 0 ? readErrno : EIO) : 0;
  if (!blocks_.empty()) {
    Block& block = blocks_.back();
    block.data.get()[block.filled] = '\0';
    if (block.parsed < block.filled) {
      const std::string_view last(block.data.get() + block.parsed, block.filled - block.parsed);
      block.parsed = block.filled;
      parse(last);
    }
  }
  errno = readError;
  return readError == 0;
}

#include "updates/report_text.h"

#include <cerrno>
#include <cstring>

namespace {

// Each read waits for this much, so that parsing follows the tool closely.
constexpr size_t kRead = size_t{64} << 10;
constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

// Room for one more read and the NUL after it. A block that keeps nothing yet
// grows in place, as nothing points into it; otherwise the line not yet
// parsed moves into a new block.
bool ReportText::makeRoom() {
  if (!blocks_.empty() && blocks_.back().capacity - blocks_.back().filled > kRead) return true;
  if (!blocks_.empty() && blocks_.back().kept == 0) {
    Block& block = blocks_.back();
    const size_t capacity = block.capacity * 2;
    char* data = static_cast<char*>(realloc(block.data.get(), capacity));
    if (data == nullptr) return false;
    block.data.release();
    block.data.reset(data);
    block.capacity = capacity;
    return true;
  }
  const size_t cut = blocks_.empty() ? 0 : blocks_.back().filled - blocks_.back().kept;
  const size_t capacity = cut + kRead < kBlock ? kBlock : 2 * (cut + kRead);
  Block next{std::unique_ptr<char, Free>(static_cast<char*>(malloc(capacity))), capacity, 0, cut};
  if (next.data == nullptr) return false;
  if (cut != 0) {
    Block& last = blocks_.back();
    memcpy(next.data.get(), last.data.get() + last.kept, cut);
    last.filled = last.kept;
  }
  blocks_.push_back(std::move(next));
  return true;
}

std::string_view ReportText::keep(std::string_view piece) {
  Block& block = blocks_.back();
  char* to = block.data.get() + block.kept;
  memmove(to, piece.data(), piece.size());
  block.kept += piece.size();
  return {to, piece.size()};
}

// The line cut at the end of the read moves down after what was kept.
bool ReportText::handOverWholeLines(const LinesParser& parse) {
  Block& block = blocks_.back();
  const char* start = block.data.get() + block.kept;
  const char* end = block.data.get() + block.filled;
  const auto* newline = static_cast<const char*>(memrchr(start, '\n', static_cast<size_t>(end - start)));
  if (newline == nullptr) return true;
  if (!parse(std::string_view(start, static_cast<size_t>(newline + 1 - start)))) return false;
  const size_t cut = static_cast<size_t>(end - (newline + 1));
  memmove(block.data.get() + block.kept, newline + 1, cut);
  block.filled = block.kept + cut;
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
    Block& block = blocks_.back();
    errno = 0;
    got = fread(block.data.get() + block.filled, 1, kRead, stream);
    readErrno = errno;
    block.filled += got;
    if (!handOverWholeLines(parse)) return true;
  }
  const int readError = ferror(stream) != 0 ? (readErrno != 0 ? readErrno : EIO) : 0;
  if (!blocks_.empty()) {
    Block& block = blocks_.back();
    block.data.get()[block.filled] = '\0';
    if (block.kept < block.filled) {
      const std::string_view last(block.data.get() + block.kept, block.filled - block.kept);
      parse(last);
      block.filled = block.kept;
    }
  }
  errno = readError;
  return readError == 0;
}

/*
 * Appends a descriptor's remaining bytes to a string by growing it before each read and trimming
 * it to what arrived.
 */
#include "runtime/whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kBlock = 4096;

}  // namespace

bool readWholeFile(int fd, const struct stat& info, std::string& text) {
  const bool sized = S_ISREG(info.st_mode) && info.st_size >= 0;
  const size_t expected = sized ? static_cast<size_t>(info.st_size) : 0;
  // The extra byte reveals the end: a 10-byte file read from its start asks for 11, gets 10 and
  // needs no second read.
  size_t asked = sized ? expected + 1 : kBlock;
  const size_t start = text.size();
  for (;;) {
    const size_t before = text.size();
    text.resize(before + asked);
    const ssize_t got = read(fd, text.data() + before, asked);
    text.resize(before + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (sized && static_cast<size_t>(got) < asked && text.size() - start == expected) return true;
    asked = kBlock;
  }
}

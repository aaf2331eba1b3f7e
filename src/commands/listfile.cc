#include "commands/listfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/fatal.h"

namespace {

// Of a line only its first piece counts, as fgets with a buffer of 1000
// bytes cuts it: the first 999 bytes.
constexpr size_t kPieceMax = 999;
constexpr size_t kBlock = 64 * 1024;

// Reads the file a block at a time and hands out the first piece of each
// line in place, ended by a zero byte written over what follows it.
class ListLines {
 public:
  ListLines(const char* path, const std::function<void(const char*)>& onLine) : path_(path), onLine_(onLine) {}

  void readAll(int fd) {
    size_t kept = 0;  // the start of an unfinished line, moved to the front
    ssize_t got;
    while ((got = read(fd, block_.get() + kept, kBlock - kept)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      // A read error (a directory, an I/O error) is as fatal as a failed open:
      // the list must not silently come out shorter than the file.
      if (got < 0) fatalPerror(kExitSyntax, path_);
      kept = takeLines(kept + static_cast<size_t>(got));
    }
    if (kept > 0 && !handedOut_) hand(block_.get(), kept);
  }

 private:
  // Hands out the whole lines of the first size bytes; returns how many
  // bytes of the unfinished one after them are kept.
  size_t takeLines(size_t size) {
    char* at = block_.get();
    char* const end = at + size;
    while (auto* newline = static_cast<char*>(memchr(at, '\n', static_cast<size_t>(end - at)))) {
      if (!handedOut_) hand(at, static_cast<size_t>(newline - at));
      handedOut_ = false;
      at = newline + 1;
    }
    const auto rest = static_cast<size_t>(end - at);
    if (handedOut_) return 0;
    if (rest >= kPieceMax) {
      hand(at, kPieceMax);
      handedOut_ = true;
      return 0;
    }
    memmove(block_.get(), at, rest);
    return rest;
  }

  void hand(char* line, size_t length) {
    line[std::min(length, kPieceMax)] = '\0';
    onLine_(line);
  }

  const char* path_;
  const std::function<void(const char*)>& onLine_;
  std::unique_ptr<char[]> block_{new char[kBlock + 1]};
  bool handedOut_ = false;  // the first piece of the unfinished line is out
};

}  // namespace

void forEachListLine(const char* path, const std::function<void(const char*)>& onLine) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fatalPerror(kExitSyntax, path);
  ListLines(path, onLine).readAll(fd);
  close(fd);
}

const sysv::CompiledPattern* compileListPattern(const char* pattern) {
  const sysv::CompiledPattern* compiled = sysv::regcmp(pattern);
  if (compiled == nullptr) fatal(kExitInternal, tr("Bad filter \"%s\""), pattern);
  return compiled;
}

// What the fuzz targets share: error exits that return to the target, and
// inputs laid into files for the readers that take a path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/fatal.h"

namespace fuzz {

// Thrown by the fatal hook: the program would have exited with status.
struct ErrorExit {
  int status;
};

inline void throwErrorExit(int status) { throw ErrorExit{status}; }

// Makes every error exit of the program throw ErrorExit; call once.
inline void catchErrorExits() { fatalHook = throwErrorExit; }

// Runs body; returns the status of the error exit it took, or -1.
template <typename Body>
int runToErrorExit(Body body) {
  try {
    body();
  } catch (const ErrorExit& exit) {
    return exit.status;
  }
  return -1;
}

// Aborts with the message, so that libFuzzer records the input as a finding.
[[noreturn]] inline void violated(const char* what) {
  fprintf(stderr, "property violated: %s\n", what);
  abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) violated(what);
}

// A file in memory that holds the input, named by a path under /proc/self/fd.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("fuzz-input", 0)) {
    if (fd_ < 0) violated("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }

  const std::string& hold(std::string_view data) {
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data.data(), data.size(), 0) != static_cast<ssize_t>(data.size()))
      violated("writing the input file");
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

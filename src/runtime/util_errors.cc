// The exits that end the process.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/fatal.h"

namespace {

[[noreturn]] void outOfMemory() {
  errno = ENOMEM;
  fatalPerror(kExitInternal, nullptr);
}

}  // namespace

void installAllocationFailureHandler() { std::set_new_handler(outOfMemory); }

void vfatal(int status, const char* format, va_list args) {
  if (format != nullptr) {
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
  }
  exit(status);
}

void fatal(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfatal(status, format, args);
}

void fatalPerror(int status, const char* text) {
  perror(text);
  exit(status);
}

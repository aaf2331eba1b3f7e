// The exits that end the process.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/fatal.h"

namespace {

// operator new calls its handler again each time it returns, so this one has to end the process.
// errno is set because perror takes its text from there.
[[noreturn]] void outOfMemory() {
  errno = ENOMEM;
  fatalPerror(kExitInternal, nullptr);
}

}  // namespace

void installAllocationFailureHandler() { std::set_new_handler(outOfMemory); }

#ifdef MENDOR_FATAL_HOOK
void (*fatalHook)(int status) = nullptr;
#endif

void endProcess(int status) {
#ifdef MENDOR_FATAL_HOOK
  if (fatalHook != nullptr) fatalHook(status);
#endif
  // exit runs the atexit handlers, among them the removal of temporary directories still in use.
  exit(status);
}

void vfatal(int status, const char* format, va_list args) {
  if (format != nullptr) {
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
  }
  endProcess(status);
}

void fatal(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfatal(status, format, args);
}

void fatalPerror(int status, const char* text) {
  // Reads errno first, before a hook or exit handler can change it.
  perror(text);
  endProcess(status);
}

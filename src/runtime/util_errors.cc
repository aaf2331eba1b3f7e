// Error exits and allocation that cannot fail.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/util.h"

namespace {

[[noreturn]] void outOfMemory() {
  errno = ENOMEM;
  fatal_perror(kExitInternal, nullptr);
}

}  // namespace

void* safeMalloc(int size) {
  // A negative size comes from an overflowed computation: no block can
  // serve it, so it fails like an exhausted heap instead of yielding a
  // one-byte block that the caller would overrun.
  void* memory = size < 0 ? nullptr : malloc(size > 0 ? static_cast<size_t>(size) : 1);
  if (memory == nullptr) outOfMemory();
  return memory;
}

char* safeStrdup(const char* s) {
  const size_t length = strlen(s);
  char* copy = static_cast<char*>(safeMalloc(static_cast<int>(length + 1)));
  memcpy(copy, s, length + 1);
  return copy;
}

char* safeStrndup(const char* s, int max) {
  const size_t length = max <= 0 ? 0 : strnlen(s, static_cast<size_t>(max));
  char* copy = static_cast<char*>(safeMalloc(static_cast<int>(length + 1)));
  memcpy(copy, s, length);
  copy[length] = '\0';
  return copy;
}

void installAllocationFailureHandler() { std::set_new_handler(outOfMemory); }

#ifdef MENDOR_FATAL_HOOK
void (*fatalHook)(int status) = nullptr;
#endif

void endProcess(int status) {
#ifdef MENDOR_FATAL_HOOK
  if (fatalHook != nullptr) fatalHook(status);
#endif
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

void fatal_perror(int status, const char* text) {
  perror(text);
  endProcess(status);
}

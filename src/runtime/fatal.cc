// The exits that end the process.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>

#include "runtime/fatal.h"
#include "runtime/secrets.h"
#include "runtime/terminal_text.h"

namespace {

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
  exit(status);
}

// Secret values never appear in a message, whatever it was formatted from.
void vfatal(int status, const char* format, va_list args) {
  if (format != nullptr) {
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string message(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(message.data(), message.size(), format, args);
    message.resize(strlen(message.c_str()));
    fputs((secretMasked(message) + "\n").c_str(), stderr);
  }
  endProcess(status);
}

void fatal(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfatal(status, format, args);
}

void fatalPerror(int status, const char* text) {
  if (text == nullptr) {
    perror(nullptr);
  } else {
    const int error = errno;
    const std::string shown = escapedForTerminal(secretMasked(text));
    errno = error;
    perror(shown.c_str());
  }
  endProcess(status);
}

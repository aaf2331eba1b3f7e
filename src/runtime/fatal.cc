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

void (*messageWatcher)(const char* message) = nullptr;

// The watcher is called once: an error inside it (it may allocate) ends the
// process without coming back to it.
void noteMessage(const char* message) {
  void (*const watcher)(const char* message) = messageWatcher;
  messageWatcher = nullptr;
  if (watcher != nullptr) watcher(message);
}

}  // namespace

void fatalOutOfMemory() {
  // perror takes its text from errno; the null text spares fatalPerror from building a string when
  // memory is gone.
  errno = ENOMEM;
  fatalPerror(kExitInternal, nullptr);
}

void setFatalMessageWatcher(void (*watcher)(const char* message)) { messageWatcher = watcher; }

void installAllocationFailureHandler() { std::set_new_handler(fatalOutOfMemory); }

#ifdef MENDOR_FATAL_HOOK
void (*fatalHook)(int status) = nullptr;
#endif

void endProcess(int status) {
#ifdef MENDOR_FATAL_HOOK
  if (fatalHook != nullptr) fatalHook(status);
#endif
  // Unlike _exit, this still runs atexit handlers and static destructors and flushes stdio.
  exit(status);
}

// Secret values never appear in a message, whatever it was formatted from.
void vfatal(int status, const char* format, va_list args) {
  if (format != nullptr) {
    va_list measure;
    va_copy(measure, args);
    // Measuring consumes its argument list, so it works on a copy and leaves args for the real
    // formatting.
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // One byte extra for the terminator: "abc" measures 3 and gets 4. A failed measurement is
    // negative and leaves one byte, so the message ends up empty.
    std::string message(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(message.data(), message.size(), format, args);
    message.resize(strlen(message.c_str()));
    const std::string shown = secretMasked(message);
    fputs((shown + "\n").c_str(), stderr);
    noteMessage(shown.c_str());
  }
  endProcess(status);
}

void fatal(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfatal(status, format, args);
}

void fatalPerror(int status, const char* text) {
  // Saved before masking and escaping, which may change errno, and put back for perror; strerror
  // then uses the saved value because perror may change it too.
  const int error = errno;
  const std::string shown = text == nullptr ? std::string() : escapedForTerminal(secretMasked(text));
  errno = error;
  perror(text == nullptr ? nullptr : shown.c_str());
  // The watcher gets the same wording perror printed, so "x" with ENOENT becomes "x: No such file
  // or directory".
  if (text == nullptr)
    noteMessage(strerror(error));
  else
    noteMessage((shown + ": " + strerror(error)).c_str());
  endProcess(status);
}

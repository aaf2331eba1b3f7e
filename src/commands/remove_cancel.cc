// The cancel reader: a second thread that watches standard input for the line
// a calling program sends to stop the removals not yet begun.
#include <pthread.h>

#include <cerrno>
#include <cstring>

#include "commands/remove_internal.h"
#include "runtime/util.h"

namespace remove_cmd {

std::atomic<int> cancelRequested{0};
std::atomic<const char*> patchInProgress{nullptr};

namespace {

constexpr char kCancelLine[] = "fixwise.internal.cancel=true";

void* cancelDetector(void*) {
  detectCancel(stdin);
  return nullptr;
}

}  // namespace

// Lines longer than 999 bytes arrive in pieces, each compared on its own.
void detectCancel(FILE* stream) {
  char buffer[1000];
  while (fgets(buffer, sizeof buffer, stream) != nullptr) {
    if (strncmp(buffer, kCancelLine, sizeof kCancelLine - 1) != 0) continue;
    cancelRequested.store(1, std::memory_order_relaxed);
    // Not translated: a calling program reads it.
    const char* patch = patchInProgress.load(std::memory_order_relaxed);
    fprintf(stderr, "Cancel signal detected while processing patch %s\n", patch != nullptr ? patch : "(none)");
    return;
  }
}

// The thread runs until end of input, the first cancel line or the end of the
// process, which does not wait for it.
void startCancelDetector() {
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, cancelDetector, nullptr);
  if (error != 0) {
    errno = error;
    fatal_perror(kExitInternal, "pthread_create");
  }
}

}  // namespace remove_cmd

// The cancel reader: a second thread that watches standard input for the line
// a calling program sends to stop the removals not yet begun.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "commands/remove_internal.h"
#include "runtime/fatal.h"
#include "runtime/input_watch.h"
#include "runtime/terminal_text.h"

namespace removal {

std::atomic<bool> cancelRequested{false};
std::atomic<const char*> updateInProgress{nullptr};

namespace {

// The IDs the cancel reader may name. Never destroyed: the reader thread may
// still print one while the process exits.
std::deque<std::string>& namedIds() {
  static auto* ids = new std::deque<std::string>;
  return *ids;
}

constexpr char kCancelLine[] = "fixwise.internal.cancel=true";

// A cancel line: the flag is set and said on standard error; true then.
bool cancelPiece(const std::string& piece) {
  if (piece.compare(0, sizeof kCancelLine - 1, kCancelLine) != 0) return false;
  cancelRequested.store(true, std::memory_order_relaxed);
  // Not translated: a calling program reads it.
  const char* update = updateInProgress.load(std::memory_order_relaxed);
  fprintf(stderr, "Cancel signal detected while processing patch %s\n",
          update != nullptr ? escapedForTerminal(update).c_str() : "(none)");
  return true;
}

void* cancelDetector(void*) {
  detectCancel(STDIN_FILENO);
  return nullptr;
}

}  // namespace

void noteUpdateInProgress(const char* id) {
  updateInProgress.store(namedIds().emplace_back(id).c_str(), std::memory_order_relaxed);
}

void detectCancel(int fd) {
  std::string piece;
  while (readInputPiece(fd, piece)) {
    if (cancelPiece(piece)) return;
  }
}

// The thread runs until end of input, the first cancel line or the end of the
// process, which does not wait for it.
void startCancelDetector() {
  if (inputWatched()) return handInputPiecesTo(cancelPiece);  // one reader of the input
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, cancelDetector, nullptr);
  if (error != 0) {
    errno = error;
    fatalPerror(kExitInternal, "pthread_create");
  }
}

}  // namespace removal

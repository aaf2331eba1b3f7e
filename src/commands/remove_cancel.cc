// The cancel reader: a second thread that watches standard input for the line
// a calling program sends to stop the removals not yet begun.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "commands/remove_internal.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"

namespace removal {

std::atomic<bool> cancelRequested{false};
std::atomic<const char*> updateInProgress{nullptr};

namespace {

constexpr char kCancelLine[] = "fixwise.internal.cancel=true";
constexpr size_t kPieceSize = 999;  // a longer line arrives in pieces

// The next piece of a line as fgets with a 1000-byte buffer would give it:
// up to and including a newline, at most 999 bytes. Read byte by byte with
// read(2), not through stdio: the main thread flushes all streams before each
// remover run, which would wait forever for the lock of a stream this thread
// is blocked reading; and nothing past the cancel line is taken from the
// input that the removers inherit.
bool readPiece(int fd, std::string& piece) {
  piece.clear();
  char byte;
  while (piece.size() < kPieceSize) {
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    piece += byte;
    if (byte == '\n') break;
  }
  return !piece.empty();
}

void* cancelDetector(void*) {
  detectCancel(STDIN_FILENO);
  return nullptr;
}

}  // namespace

void detectCancel(int fd) {
  std::string piece;
  while (readPiece(fd, piece)) {
    if (piece.compare(0, sizeof kCancelLine - 1, kCancelLine) != 0) continue;
    cancelRequested.store(true, std::memory_order_relaxed);
    // Not translated: a calling program reads it.
    const char* patch = updateInProgress.load(std::memory_order_relaxed);
    fprintf(stderr, "Cancel signal detected while processing patch %s\n",
            patch != nullptr ? escapedForTerminal(patch).c_str() : "(none)");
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
    fatalPerror(kExitInternal, "pthread_create");
  }
}

}  // namespace removal

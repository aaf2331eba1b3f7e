#include "runtime/input_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "runtime/fatal.h"

namespace {

constexpr size_t kPieceSize = 999;  // a longer line arrives in pieces

std::atomic<InputPieceHandler> pieceHandler{nullptr};
std::atomic<bool> watching{false};
bool interruptAtEndOfInput = false;  // set before the thread starts
int watchedInput = STDIN_FILENO;

void* watch(void*) {
  std::string piece;
  while (readInputPiece(watchedInput, piece)) {
    const InputPieceHandler handler = pieceHandler.load(std::memory_order_acquire);
    if (handler != nullptr && handler(piece)) pieceHandler.store(nullptr, std::memory_order_release);
  }
  // As the terminal's ^C: to this process group, which holds the tools that
  // run with the caller's identity (a root tool has a group of its own), but
  // only where this process leads it; else a calling script would get it too.
  if (interruptAtEndOfInput) kill(getpgrp() == getpid() ? 0 : getpid(), SIGINT);
  return nullptr;
}

// The client's pipe is this run's interrupt request, not the tools' input:
// the watcher keeps it, and the tools get /dev/null.
void keepInputForTheWatcher() {
  watchedInput = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (watchedInput < 0 || null < 0 || dup2(null, STDIN_FILENO) < 0) fatalPerror(kExitFailure, "/dev/null");
  close(null);
}

}  // namespace

bool readInputPiece(int fd, std::string& piece) {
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

// The thread runs until end of input or the end of the process, which does
// not wait for it.
void watchInput(bool interruptAtEnd) {
  if (watching.exchange(true)) return;
  interruptAtEndOfInput = interruptAtEnd;
  if (interruptAtEnd) keepInputForTheWatcher();
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, watch, nullptr);
  if (error != 0) {
    errno = error;
    fatalPerror(kExitInternal, "pthread_create");
  }
}

bool inputWatched() { return watching.load(); }

void handInputPiecesTo(InputPieceHandler handler) { pieceHandler.store(handler, std::memory_order_release); }

#include "runtime/stream_copy.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/fatal.h"

namespace {

// Moves what the stream has now to the target; false at its end. What cannot
// be written any more is still read, so that the tool never blocks or dies
// on its output.
bool copyAvailable(int fd, FILE* target) {
  char buffer[64 * 1024];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  fwrite(buffer, 1, static_cast<size_t>(got), target);
  return true;
}

}  // namespace

void copyStream(int fd, FILE* target) {
  while (copyAvailable(fd, target)) {
  }
  close(fd);
}

void copyBoth(int out, int err) {
  pollfd streams[] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  FILE* const targets[] = {stdout, stderr};
  int open = 2;
  while (open > 0) {
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fatalPerror(kExitInternal, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].revents == 0 || copyAvailable(streams[i].fd, targets[i])) continue;
      close(streams[i].fd);
      streams[i].fd = -1;  // poll passes over it from now on
      --open;
    }
  }
}

#include "runtime/detached_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include "runtime/fatal.h"
#include "runtime/identity.h"
#include "runtime/interrupts.h"

namespace {

constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The request pipe: the caller's process writes each interrupt to it, and the
// run reads it from its SIGIO handler. Global: both ends are used by signal
// handlers.
int requestWriter = -1;
int requestReader = -1;

void forwardInterrupt(int signal) {
  const int saved = errno;
  const auto request = static_cast<unsigned char>(signal);
  (void)!write(requestWriter, &request, 1);
  errno = saved;
}

// A request is the signal's number; the end of the pipe means the caller's
// process is gone, which is taken as a hang-up.
void readRequests(int) {
  const int saved = errno;
  unsigned char request = 0;
  ssize_t got;
  while ((got = read(requestReader, &request, 1)) > 0) requestInterrupt(request);
  if (got == 0) requestInterrupt(SIGHUP);
  errno = saved;
}

void onSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

sigset_t blockInterrupts() {
  sigset_t interrupts, saved;
  sigemptyset(&interrupts);
  for (int signal : kForwarded) sigaddset(&interrupts, signal);
  sigaddset(&interrupts, SIGIO);
  sigprocmask(SIG_BLOCK, &interrupts, &saved);
  return saved;
}

// An interrupt the caller ignores stays ignored.
void forwardInterrupts() {
  for (int signal : kForwarded) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler != SIG_IGN) onSignal(signal, forwardInterrupt);
  }
}

// The caller's process: nothing of the run is its to finish, so it leaves
// through _exit; a run ended by a signal is reported as 128 + the signal.
[[noreturn]] void waitAsTheCallers(pid_t run, const sigset_t& mask) {
  dropPrivilegeForGood();
  forwardInterrupts();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  int status = 0;
  while (waitpid(run, &status, 0) < 0) {
    if (errno != EINTR) fatalPerror(kExitInternal, "waitpid");
  }
  _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

// The owner is set once the real identity is root's: a signal on I/O is only
// sent with the permission of the identity that set the owner.
void watchRequests(const sigset_t& mask) {
  setsid();
  takePrivilegedRealIdentity();
  onSignal(SIGIO, readRequests);
  if (fcntl(requestReader, F_SETOWN, getpid()) != 0 ||
      fcntl(requestReader, F_SETFL, O_NONBLOCK | O_ASYNC) != 0)
    fatalPerror(kExitInternal, "fcntl(F_SETOWN)");
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  raise(SIGIO);  // what came before the owner was set
}

}  // namespace

void continueOutOfCallersReach() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fatalPerror(kExitFailure, "pipe");
  requestReader = fds[0];
  requestWriter = fds[1];
  const sigset_t mask = blockInterrupts();
  signal(SIGCHLD, SIG_DFL);  // an ignored one would lose the run's status
  fflush(nullptr);
  const pid_t run = fork();
  if (run < 0) fatalPerror(kExitFailure, "fork");
  if (run > 0) {
    close(requestReader);
    waitAsTheCallers(run, mask);
  }
  close(requestWriter);
  watchRequests(mask);
}

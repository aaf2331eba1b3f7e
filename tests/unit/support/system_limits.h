// Where privileged tools can start in a test: a privileged tool takes the
// resource limits of process 1, and a machine that withholds raising a hard
// limit (a container without the capability) refuses to start one when this
// process's hard limits are below those of process 1. Such a test then runs
// in a PID namespace of its own, whose process 1 has this process's limits.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace testsupport {

// The status of a finished child as an exit code: 128 + N for a signal N.
inline int exitCodeOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

inline bool systemLimitsCanBeTaken() {
  const pid_t pid = fork();
  if (pid == 0) {
    for (int resource = 0; resource < RLIMIT_NLIMITS; ++resource) {
      const auto which = static_cast<__rlimit_resource>(resource);
      rlimit system{};
      if (prlimit(1, which, nullptr, &system) != 0 || setrlimit(which, &system) != 0) _exit(1);
    }
    _exit(0);
  }
  return exitCodeOf(pid) == 0;
}

// Runs body where privileged tools can start and ends the process with the
// body's exit code: here when this machine lets them, else as a child of
// process 1 of a new PID namespace, which then has this process's limits,
// with a /proc of its own.
[[noreturn]] inline void runWhereRootToolsStart(const std::function<void()>& body) {
  if (systemLimitsCanBeTaken()) {
    body();
    _exit(0);
  }
  if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    _exit(125);
  const pid_t init = fork();
  if (init == 0) {
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) _exit(125);
    const pid_t child = fork();
    if (child == 0) {
      body();
      _exit(0);
    }
    _exit(exitCodeOf(child));
  }
  _exit(exitCodeOf(init));
}

}  // namespace testsupport

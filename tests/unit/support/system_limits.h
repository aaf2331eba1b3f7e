// Whether a privileged tool can start on this machine: it takes the resource
// limits of process 1, and a machine that withholds raising a hard limit (a
// container without the capability) refuses to start it when this process's
// hard limits are below those of process 1.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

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
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport

// Skips the test where a privileged tool cannot start for that reason.
#define SKIP_UNLESS_SYSTEM_LIMITS_CAN_BE_TAKEN()                     \
  if (!testsupport::systemLimitsCanBeTaken())                        \
  GTEST_SKIP() << "this machine withholds raising resource limits to process 1's"

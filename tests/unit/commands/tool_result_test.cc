// A tool's wait status as the result of the subcommand that ran it: 0 only for
// a tool that exited 0; any other exit code and any death by signal is 1. The
// statuses are real ones, of children that exit or die so.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/privileged_run.h"

namespace {

struct Ending {
  int exitCode;  // used when signo is 0
  int signo;
};

int waitStatusOf(const Ending& ending) {
  const pid_t child = fork();
  if (child == 0) {
    if (ending.signo != 0) {
      signal(ending.signo, SIG_DFL);
      raise(ending.signo);
    }
    _exit(ending.exitCode);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

struct ResultCase {
  Ending ending;
  int result;
};

class ToolResult : public testing::TestWithParam<ResultCase> {};

TEST_P(ToolResult, IsZeroOnlyForAToolThatExitedZero) {
  EXPECT_EQ(toolResult(waitStatusOf(GetParam().ending)), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(WaitStatus, ToolResult,
                         testing::Values(ResultCase{{0, 0}, 0}, ResultCase{{1, 0}, 1}, ResultCase{{3, 0}, 1},
                                         ResultCase{{255, 0}, 1}, ResultCase{{0, SIGKILL}, 1},
                                         ResultCase{{0, SIGTERM}, 1}, ResultCase{{0, SIGPIPE}, 1},
                                         ResultCase{{0, SIGHUP}, 1}));

}  // namespace

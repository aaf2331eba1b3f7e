// The child runner's replacement of the process: the -V echo, masked words
// and a program that cannot be started.
#include "runtime/child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "support/driver_state.h"

namespace {

using testsupport::runInChild;

TEST(ExecTool, EchoesWhenVerboseAndReplacesTheProcess) {
  const auto result = runInChild([] {
    setToolRunsEchoed(true);
    execTool({.path = "/bin/sh", .words = {"sh", "-c", "echo \"$0:$1\"", "zero", "one"}});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "/bin/sh: sh -c echo \"$0:$1\" zero one\n");
  EXPECT_EQ(result.out, "zero:one\n");
}

TEST(ExecTool, ShowsTheGivenWordsButRunsTheRealOnes) {
  const auto result = runInChild([] {
    setToolRunsEchoed(true);
    execTool({.path = "/bin/sh",
              .words = {"sh", "-c", "echo \"$0\"", "secret"},
              .shownWords = {"sh", "-c", "echo \"$0\"", "********"}});
  });
  EXPECT_EQ(result.err, "/bin/sh: sh -c echo \"$0\" ********\n");
  EXPECT_EQ(result.out, "secret\n");
}

TEST(ExecTool, OfAMissingProgramEchoesAndReturns) {
  const auto result = runInChild([] {
    setToolRunsEchoed(true);
    execTool({.path = "/nonexistent/program", .words = {}});
    printf("%d\n", errno == ENOENT);
  });
  EXPECT_EQ(result.err, "/nonexistent/program:\n");
  EXPECT_EQ(result.out, "1\n");
}

TEST(ExecTool, IsSilentWhenNotVerbose) {
  const auto result = runInChild([] {
    setToolRunsEchoed(false);
    execTool({.path = "/bin/true", .words = {"true"}});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// A root tool must never inherit mendor's streams and terminal: only the
// runner, which reads its output, starts one.
TEST(ExecTool, RefusesAPrivilegedTool) {
  const auto result = runInChild([] {
    setToolRunsEchoed(true);
    execTool({.path = "/bin/echo", .words = {"echo", "ran"}, .identity = Identity::privileged});
    printf("%d\n", errno == EPERM);
  });
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "1\n");
}

}  // namespace

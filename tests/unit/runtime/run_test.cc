// Running tools: exit codes, raw wait statuses, programs that cannot run or
// die by a signal, and filtered runs of both standard streams.
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "runtime/child.h"

namespace {

// Runs small shell scripts through runTool and checks the status it returns, the arguments and
// signals the tool gets, and the lines its output yields. Each script is written into the test's
// scratch directory. A request gives the program, its words, an identity and one filter table each
// for standard output and standard error; a null table leaves that stream inherited. recordLine
// collects lines in seenLines, which SetUp empties before each test.
std::vector<std::string> seenLines;

bool recordLine(FilterPass&, const char* line, const char*) {
  seenLines.emplace_back(line);
  return true;
}

class RunTest : public testing::Test {
 protected:
  void SetUp() override { seenLines.clear(); }
  ScratchDir dir;
};

struct ExitCase {
  const char* body;
  int rawStatus;  // what plain and filtered runs return
};

// Takes the fixture from RunTest and only the parameter from WithParamInterface, so the scratch
// directory and the emptied seenLines are there as well.
class RunExit : public RunTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(RunExit, ReturnsExitCodeAndRawStatus) {
  const std::string tool = dir.script("tool", GetParam().body);
  // The same tool runs three ways, with the request's defaults, as the user without tables, and
  // with both streams filtered; the status must not depend on which.
  EXPECT_EQ(runTool({tool.c_str(), {"tool"}}), GetParam().rawStatus);
  EXPECT_EQ(runTool({tool.c_str(), {"tool"}, Identity::user, nullptr, nullptr}), GetParam().rawStatus);
  FilterRule table[] = {{nullptr, recordLine}};
  EXPECT_EQ(runTool({tool.c_str(), {"tool"}, Identity::user, table, table}), GetParam().rawStatus);
}

// An exit code stands in the second byte of a raw status: 3 * 256 = 768, and 255 gives 0xff00. A
// killing signal stands in the low bits, so SIGKILL is its own status.
INSTANTIATE_TEST_SUITE_P(Codes, RunExit,
                         testing::Values(ExitCase{"exit 0", 0}, ExitCase{"exit 3", 768},
                                         ExitCase{"exit 255", 0xff00},
                                         ExitCase{"kill -KILL $$", SIGKILL}));

TEST_F(RunTest, SignalDeathIsNeverSuccess) {
  const std::string tool = dir.script("tool", "kill -TERM $$");
  const int status = runTool({tool.c_str(), {"tool"}});
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The exit code bits of this status are zero, so a check that looked at them alone would take
  // the death for success.
  EXPECT_FALSE(programSucceeded(status));
  EXPECT_TRUE(programSucceeded(0));
  EXPECT_FALSE(programSucceeded(256));
}

// A caller may start the program with SIGCHLD ignored: the system would then
// reap the tools itself and their statuses would be lost.
TEST_F(RunTest, StatusSurvivesAnInheritedIgnoredChildSignal) {
  const std::string tool = dir.script("tool", "exit 3");
  FilterRule table[] = {{nullptr, recordLine}};
  // The signal setting is changed in the child process that EXPECT_EXIT starts, so the test
  // program keeps its own. The result of both runs comes back as the exit code, and "^$" demands
  // an empty standard error.
  EXPECT_EXIT(
      {
        signal(SIGCHLD, SIG_IGN);
        const bool kept = runTool({tool.c_str(), {"tool"}}) == 768 &&
                          runTool({tool.c_str(), {"tool"}, Identity::user, table, table}) == 768;
        exit(kept ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST_F(RunTest, ProgramThatCannotBeExecutedGivesExitCodeOne) {
  // Mode 0644 has no execute bit, so this file exists but cannot be run, while the other path does
  // not exist. Both give exit code 1, raw 256, and differ only in the message.
  const std::string notExecutable = dir.write("plain", "#!/bin/sh\nexit 0\n", 0644);
  const std::string missing = dir.file("missing");
  testing::internal::CaptureStderr();
  EXPECT_EQ(runTool({notExecutable.c_str(), {"plain"}}), 256);
  EXPECT_EQ(runTool({missing.c_str(), {"missing"}}), 256);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, notExecutable + ": Permission denied\n" + missing + ": No such file or directory\n");
}

TEST_F(RunTest, ProgramIsNeverLookedUpInThePath) {
  dir.script("tool", "exit 0");
  const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The only directory in PATH now holds a working "tool", so a lookup would find it and return 0
  // instead of 256.
  setenv("PATH", dir.path().c_str(), 1);
  testing::internal::CaptureStderr();
  const int status = runTool({"tool", {"tool"}});
  // Other scripts in these tests call head, tr and grep by name and need the old PATH.
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(status, 256);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: No such file or directory\n");
}

TEST_F(RunTest, PassesTheWordsAsArgumentVector) {
  // Writes its own name and each argument in brackets to the file named by the first argument, so
  // word borders and empty words can be seen.
  const std::string tool = dir.script("tool", "printf '[%s]' \"$0\" \"$@\" > \"$1\"");
  const std::string out = dir.file("args");
  ASSERT_EQ(runTool({tool.c_str(), {"argzero", out, "two words", ""}}), 0);
  // The first word is the script's path, not "argzero": the kernel starts the interpreter of a
  // "#!" script with the path and drops the given argv[0]. The empty last word arrives as "[]".
  EXPECT_EQ(readFile(out), "[" + tool + "][" + out + "][two words][]");
}

TEST_F(RunTest, UnfilteredRunFlushesBufferedOutputFirst) {
  const std::string tool = dir.script("tool", "echo tool");
  testing::internal::CaptureStdout();
  // Has no newline and stays in this process's buffer, while the tool writes straight to the
  // descriptor. Without a flush before the tool starts, "tool" would come first.
  fputs("before ", stdout);
  runTool({tool.c_str(), {"tool"}, Identity::user, nullptr, nullptr});
  fputs("after ", stdout);
  runTool({tool.c_str(), {"tool"}});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "before tool\nafter tool\n");
}

TEST_F(RunTest, FiltersBothStreamsThroughTheirTables) {
  const std::string tool = dir.script("tool",
                                      "echo keep; echo drop; echo e1 >&2; echo skip >&2; "
                                      "echo e2 >&2; echo last; exit 3");
  FilterRule out[] = {{"^drop", dropLine}, {nullptr, printLine}};
  FilterRule err[] = {{"^skip", dropLine}, {nullptr, printLineToStderr}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = runTool({tool.c_str(), {"tool"}, Identity::user, out, err});
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "keep\nlast\n");
  EXPECT_EQ(errors, "e1\ne2\n");
  EXPECT_EQ(status, 768);
}

TEST_F(RunTest, StreamWithoutTableIsInherited) {
  const std::string tool = dir.script("tool", "echo out; echo err >&2");
  FilterRule out[] = {{nullptr, recordLine}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(runTool({tool.c_str(), {"tool"}, Identity::user, out, nullptr}), 0);
  // The capture redirects the descriptor itself, so it also catches what the tool writes to the
  // inherited stream.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "err\n");
  EXPECT_EQ(seenLines, std::vector<std::string>{"out"});
}

TEST_F(RunTest, ToolThatWritesNothingCallsNoAction) {
  const std::string tool = dir.script("tool", "exit 0");
  FilterRule out[] = {{".", recordLine}, {nullptr, recordLine}};
  EXPECT_EQ(runTool({tool.c_str(), {"tool"}, Identity::user, out, nullptr}), 0);
  EXPECT_TRUE(seenLines.empty());
}

TEST_F(RunTest, LongLinesArriveIn999BytePieces) {
  const std::string tool = dir.script(
      "tool", "head -c 999 /dev/zero | tr '\\0' x; echo; head -c 1500 /dev/zero | tr '\\0' y; "
              "echo; printf 'no newline'");
  FilterRule out[] = {{nullptr, recordLine}};
  ASSERT_EQ(runTool({tool.c_str(), {"tool"}, Identity::user, out, nullptr}), 0);
  // The 999 x fill a piece and leave their newline as an empty line. The 1500 y split into 999 and
  // 501, and the second piece takes its newline along, so no empty line follows. The unterminated
  // last line is delivered too.
  const std::vector<std::string> expected = {std::string(999, 'x'), "", std::string(999, 'y'),
                                             std::string(501, 'y'), "no newline"};
  EXPECT_EQ(seenLines, expected);
}

TEST_F(RunTest, ErrorFilterOnlyRunsOnAPipe) {
  // With only a standard-error table the tool's standard output is inherited.
  const std::string tool = dir.script("tool", "echo out; echo err >&2");
  FilterRule err[] = {{nullptr, printLine}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(runTool({tool.c_str(), {"tool"}, Identity::user, nullptr, err}), 0);
  const std::string output = testing::internal::GetCapturedStdout();
  // The tool writes "out" itself while "err" passes through the filter, so their order is not
  // fixed and each is looked for separately.
  EXPECT_NE(output.find("out\n"), std::string::npos);
  EXPECT_NE(output.find("err\n"), std::string::npos);
}

// A handler that does nothing still makes the signal a caught one, which exec resets to its
// default; an ignored signal would stay ignored.
void ignoreSignal(int) {}

// The bits of one "SigXxx:" line of /proc/PID/status, as recorded lines give it.
unsigned long long signalSet(const std::string& name) {
  for (const std::string& line : seenLines)
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  // With no such line recorded, each bit is set, so the checks that a signal is not in the set
  // fail instead of passing by accident.
  return ~0ULL;
}

// Signal n is bit n - 1: SIGHUP, number 1, is the lowest bit.
bool inSet(unsigned long long set, int signal) { return (set >> (signal - 1) & 1) != 0; }

// Run in a process of the test's own: ignores SIGHUP and SIGPIPE, catches
// SIGUSR1, blocks SIGUSR2, and exits 0 when the tool found what an exec after
// a fork would give it: ignored signals stay ignored, a caught one and the
// ignored SIGPIPE of this program come at their defaults, the mask is the
// caller's.
[[noreturn]] void checkSignalsOfAToolRunAsTheUser(const std::string& tool) {
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGUSR1, ignoreSignal);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  FilterRule out[] = {{nullptr, recordLine}};
  // Exit code 2 keeps a tool that failed to run apart from one that found the wrong signals, which
  // gives 1.
  if (runTool({tool.c_str(), {"tool"}, Identity::user, out, nullptr}) != 0) exit(2);
  const unsigned long long ignored = signalSet("SigIgn"), mask = signalSet("SigBlk");
  const bool kept = inSet(ignored, SIGHUP) && !inSet(ignored, SIGPIPE) && !inSet(ignored, SIGUSR1) &&
                    inSet(mask, SIGUSR2) && !inSet(mask, SIGUSR1);
  exit(kept ? 0 : 1);
}

TEST_F(RunTest, AToolRunAsTheUserGetsTheCallersIgnoredAndBlockedSignals) {
  // With exec, grep takes the shell's place, so /proc/self describes the very process runTool
  // started. The pattern keeps the two lines signalSet() looks up.
  const std::string tool = dir.script("tool", "exec grep -E '^Sig(Blk|Ign)' /proc/self/status");
  EXPECT_EXIT(checkSignalsOfAToolRunAsTheUser(tool), testing::ExitedWithCode(0), "^$");
}

}  // namespace

// Each subcommand's row as the driver acts on it: which command lines reach the
// command and which end in a usage error with which message, and which of the
// command's own options go along to another system. The row's execute function
// is replaced by one that only records that it ran, so no tool is started; the
// caller holds both authorizations (the privilege matrix of the command-line
// tests covers who may run what).
#include "commands/command_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/frontend_internal.h"
#include "runtime/fatal.h"
#include "support/driver_state.h"

namespace {

using testsupport::Args;
using testsupport::forwardedWords;
using testsupport::probeExecute;
using testsupport::runInChild;
using Strings = std::vector<std::string>;

constexpr int kReached = 7;  // what probeExecute returns

// Nor is the host-wide lock taken or the record of changes written: both need
// the privileged identity, which a test process does not have.
Command withRecordingExecute(const char* name) {
  Command command = *findCommand(name);
  command.execute = probeExecute;
  command.changes = HostChange::none;
  return command;
}

Invocation writerAndReader() {
  Invocation invocation;
  invocation.held.read = true;
  invocation.held.write = true;
  return invocation;
}

struct LineCase {
  std::vector<const char*> words;  // the subcommand first
  int status;
  std::string firstErrorLine;
};

class CommandLine : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLine, ReachesTheCommandOrEndsInAUsageError) {
  const LineCase& line = GetParam();
  const Command command = withRecordingExecute(line.words.front());
  const auto result = runInChild([&] {
    Invocation invocation = writerAndReader();
    Args args(line.words);
    _exit(runCommand(command, invocation, args.argc(), args.argv()));
  });
  EXPECT_EQ(result.status, line.status) << result.err;
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), line.firstErrorLine);
}

const std::string kNoOperands = "This command does not accept arguments like \"extra\", only options.";

INSTANTIATE_TEST_SUITE_P(
    EverySubcommand, CommandLine,
    testing::Values(LineCase{{"add"}, kExitSyntax, "No patches specified."},
                    LineCase{{"add", "-i", "111111-01", "extra"}, kExitSyntax, kNoOperands},
                    LineCase{{"add", "-d", "/s", "-i", "111111-01"}, kReached, ""},
                    LineCase{{"order"}, kExitSyntax, "No patches specified."},
                    LineCase{{"order", "-x", "idlist=/dev/null"}, kExitSyntax, "No patches specified."},
                    LineCase{{"order", "-i", "111111-01"}, kReached, ""},
                    LineCase{{"remove"}, kExitSyntax, "No patches specified."},
                    LineCase{{"remove", "-q", "-i", "111111-01"}, kReached, ""},
                    LineCase{{"analyze"}, kReached, ""},
                    LineCase{{"analyze", "extra"}, kExitSyntax, kNoOperands},
                    LineCase{{"download", "-i", "111111-01"}, kReached, ""},
                    LineCase{{"update"}, kReached, ""},
                    LineCase{{"update", "extra"}, kExitSyntax, kNoOperands},
                    LineCase{{"get"}, kReached, ""},
                    LineCase{{"get", "a", "b"}, kReached, ""},
                    LineCase{{"get", "-i", "111111-01"}, kExitSyntax, "get: invalid option -- 'i'"},
                    LineCase{{"getdocument", "ReadMe/111111-01"}, kReached, ""},
                    LineCase{{"set"}, kExitSyntax, "No parameter assignments specified."},
                    LineCase{{"set", "-d", "/s", "a=b"}, kExitSyntax, "set: invalid option -- 'd'"},
                    LineCase{{"set", "a=b"}, kReached, ""},
                    LineCase{{"unset"}, kExitSyntax, "No parameters specified."},
                    LineCase{{"unset", "a"}, kReached, ""},
                    LineCase{{"reboot"}, kReached, ""},
                    LineCase{{"reboot", "extra"}, kExitSyntax, kNoOperands},
                    LineCase{{"list"}, kReached, ""},
                    LineCase{{"list", "extra"}, kExitSyntax, kNoOperands},
                    LineCase{{"list", "-i", "111111-01"}, kExitSyntax, "list: invalid option -- 'i'"}));

struct ForwardCase {
  std::vector<const char*> words;
  Strings forwarded;
};

class ForwardedWords : public testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardedWords, AreTheOptionsThatGoAlongAndTheUpdateList) {
  const Command command = withRecordingExecute(GetParam().words.front());
  Invocation invocation = writerAndReader();
  Args args(GetParam().words);
  ASSERT_EQ(runCommand(command, invocation, args.argc(), args.argv()), kReached);
  EXPECT_EQ(forwardedWords(command, GetParam().words), GetParam().forwarded);
}

// -q goes along, or another system would remove what was only to be listed;
// the -@ of analyze and list stays here.
INSTANTIATE_TEST_SUITE_P(
    EverySubcommand, ForwardedWords,
    testing::Values(ForwardCase{{"add", "-d", "/s", "-i", "1-01"}, {"-d", "/s", "-i", "1-01"}},
                    ForwardCase{{"order", "-d", "/s", "-i", "1-01"}, {"-d", "/s", "-i", "1-01"}},
                    ForwardCase{{"remove", "-q", "-i", "1-01"}, {"-q", "-i", "1-01"}},
                    ForwardCase{{"analyze", "-@", "-C", "a=b"}, {"-C", "a=b"}},
                    ForwardCase{{"download", "-d", "/s", "-C", "a=b"}, {"-d", "/s", "-C", "a=b"}},
                    ForwardCase{{"update", "-C", "a=b", "-d", "/s"}, {"-C", "a=b", "-d", "/s"}},
                    ForwardCase{{"get", "a", "b"}, {"a", "b"}},
                    ForwardCase{{"list", "-@"}, {}}));

}  // namespace

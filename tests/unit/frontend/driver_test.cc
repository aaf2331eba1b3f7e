/*
 * Tests how command words are split into long options, short options and operands, and which of
 * them are passed on. Most cases run a probe command through runCommand and compare the events it
 * records, one for each of its own options and a last one for its execution. Options common to the
 * commands end up in the invocation instead, and forwardedWords shows what would be sent along for
 * the same words. Syntax errors and help end the process, so those cases run in a child whose
 * status and output are compared.
 */
#include <cstring>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "frontend/frontend_internal.h"
#include "support/driver_state.h"
#include "runtime/fatal.h"

namespace {

using testsupport::Args;
using testsupport::forwardedWords;
using testsupport::kProbeUsage;
using testsupport::kReturned;
using testsupport::probeEvents;
using testsupport::probeRecord;
using testsupport::runInChild;
using Strings = std::vector<std::string>;

class Driver : public testsupport::FrontendTest {};

// Puts the command name in front, because option parsing starts at the word after it.
std::vector<const char*> withProbe(const std::vector<const char*>& args) {
  std::vector<const char*> words = {"probe"};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

TEST_F(Driver, TakesOutLongOptionsWhereverTheyStand) {
  // Once both --trust and the bare -- are taken out, "-a -b value op1 op2 -a" is left. The last -a
  // follows an operand and is therefore an operand itself.
  Args args{"probe", "-a", "--trust", "-b", "--", "value", "op1", "--trust", "op2", "-a"};
  EXPECT_EQ(runCommand(probeRecord(), invocation, args.argc(), args.argv()), 7);
  // A long option in the value position of -b is taken out: -b gets "value".
  EXPECT_EQ(probeEvents(), (Strings{"-a", "-b value", "execute op1 op2 -a"}));
  // The probe's -a and -b are not forwarded, since its record does not name them, and the long
  // options are kept in clientOptions.
  EXPECT_EQ(forwardedWords(probeRecord(), {"probe", "-a", "--trust", "-b", "--", "value", "op1", "--trust", "op2", "-a"}),
            (Strings{"op1", "op2", "-a"}));
  // A repeated option is kept as often as it was given.
  EXPECT_EQ(invocation.clientOptions, (Strings{"--trust", "--trust"}));
}

struct ShortOptionCase {
  std::vector<const char*> args;
  Strings events;
};

class ShortOptions : public Driver, public testing::WithParamInterface<ShortOptionCase> {};

TEST_P(ShortOptions, StopAtTheFirstOperandWithoutReordering) {
  Args args(withProbe(GetParam().args));
  runCommand(probeRecord(), invocation, args.argc(), args.argv());
  EXPECT_EQ(probeEvents(), GetParam().events);
}

// A leading -- does not end the options, as it is removed before they are read, so the -a behind
// it still counts. -b takes whatever comes next, even "-a", and a single "-" is an operand.
INSTANTIATE_TEST_SUITE_P(
    Driver, ShortOptions,
    testing::Values(
        ShortOptionCase{{"--", "-a", "x"}, {"-a", "execute x"}},
        ShortOptionCase{{"x", "-a"}, {"execute x -a"}},
        ShortOptionCase{{"-ab", "v", "-"}, {"-a", "-b v", "execute -"}},
        ShortOptionCase{{"-bv", "-b", "-a"}, {"-b v", "-b -a", "execute"}},
        ShortOptionCase{{}, {"execute"}}));

// getopt keeps its position in a global variable. After "probe -a x" it stands at word 2, so
// without a reset the second run would skip -b and take "v" for an operand.
TEST_F(Driver, StartsGetoptAfreshOnEveryRun) {
  Args first{"probe", "-a", "x"};
  runCommand(probeRecord(), invocation, first.argc(), first.argv());
  // Both the invocation and the recorded events carry over from one run to the next, so they are
  // emptied to leave the second run's results alone.
  invocation = Invocation{};
  probeEvents().clear();
  Args second{"probe", "-b", "v"};
  runCommand(probeRecord(), invocation, second.argc(), second.argv());
  EXPECT_EQ(probeEvents(), (Strings{"-b v", "execute"}));
}

struct SyntaxCase {
  std::vector<const char*> args;
  // The message alone; the test adds the empty line and the usage that follow it.
  std::string err;
};

class SyntaxErrors : public Driver, public testing::WithParamInterface<SyntaxCase> {};

TEST_P(SyntaxErrors, EndWithTheMessageAndTheUsage) {
  Args args(withProbe(GetParam().args));
  const auto result = runInChild([&] { runCommand(probeRecord(), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, GetParam().err + "\n" + kProbeUsage);
  EXPECT_EQ(result.out, "");
}

// The value of a password option is replaced by eight asterisks whatever its length, and
// everything after the first = belongs to it, as in x=y. The option name must match in full, so
// --passwordx shows its value.
INSTANTIATE_TEST_SUITE_P(
    Driver, SyntaxErrors,
    testing::Values(SyntaxCase{{"--bogus"}, "probe: illegal option: --bogus\n"},
                    // The long-option pass runs before -h is looked at.
                    SyntaxCase{{"-h", "--password=x"}, "probe: illegal option: --password=********\n"},
                    SyntaxCase{{"--rolepassword=x=y"}, "probe: illegal option: --rolepassword=********\n"},
                    SyntaxCase{{"--passwordx=y"}, "probe: illegal option: --passwordx=y\n"},
                    SyntaxCase{{"-z"}, "probe: invalid option -- 'z'\n"},
                    SyntaxCase{{"-a", "-b"}, "probe: option requires an argument -- 'b'\n"},
                    SyntaxCase{{"-x", "other=1"}, "other:  Unknown -x option.\n"}));

TEST_F(Driver, HelpPrintsTheUsageAndEndsBeforeValidation) {
  Args args{"probe", "-a", "-h", "-z"};
  // Should runCommand come back after -h, "returned" would appear in stderr and fail the
  // comparison. The invalid -z behind it must not be reported either.
  const auto result = runInChild([&] {
    runCommand(probeRecord(), invocation, args.argc(), args.argv());
    fputs("returned\n", stderr);
  });
  EXPECT_EQ(result.status, kExitSuccess);
  EXPECT_EQ(result.err, kProbeUsage);
}

// Unlike the probe, reboot does not even know -h, so asking for help is a syntax error with status
// kExitSyntax.
TEST_F(Driver, RebootTakesNoOptionLetterAtAll) {
  Args args{"reboot", "-h"};
  const auto result = runInChild([&] { runCommand(*findCommand("reboot"), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "reboot: invalid option -- 'h'\n\nUsage:\n");
}

TEST_F(Driver, AddGetoptErrorShowsBothFormsOfTheUsage) {
  Args args{"add", "-z"};
  const auto result = runInChild([&] { runCommand(*findCommand("add"), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  // The complete text is compared, so a change to the options or the usage of add has to be
  // repeated here.
  EXPECT_EQ(result.err,
            "add: invalid option -- 'z'\n\nUsage:\n"
            "    mendor add\n        -i patch-id ...\n        -x idlist=patch-list-file\n        -d patch-dir\n"
            "        -n system-name ...\n        -x mlist=system-list-file\n        -H host-name:port\n"
            "        -u user-name\n        -p user-password\n        -r role-name\n        -l role-password\n"
            "        --exclude system-list --parallel count --timeout seconds\n"
            "        --max-failed count --gather --failed file --results file\n"
            "    mendor add -L\n        -i patch-id ...\n        -x idlist=patch-list-file\n        -d patch-dir\n");
}

// Only "now" is named; the second operand is not mentioned.
TEST_F(Driver, OperandsOfARecordThatTakesNoneNameTheFirst) {
  Args args{"reboot", "now", "later"};
  const auto result = runInChild([&] { runCommand(*findCommand("reboot"), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "This command does not accept arguments like \"now\", only options.\n\nUsage:\n");
}

// After the operand "name", -n is no longer an option. No target system is recorded, and "-n x" is
// forwarded as two more operands.
TEST_F(Driver, OperandsAfterTheFirstStayOperandsSoNothingGoesRemote) {
  Args args{"probe", "name", "-n", "x"};
  EXPECT_EQ(runCommand(probeRecord(), invocation, args.argc(), args.argv()), 7);
  EXPECT_EQ(invocation.targetSystems, Strings{});
  EXPECT_EQ(forwardedWords(probeRecord(), {"probe", "name", "-n", "x"}), (Strings{"name", "-n", "x"}));
}

TEST(CommandTable, FindsEachOfTheTwelveSubcommandsByItsName) {
  const std::vector<std::string> names = {"add", "analyze", "download", "get", "getdocument", "order",
                                          "remove", "set", "unset", "update", "reboot", "list"};
  // Catches an entry added to the table but not to this list, which the loop alone would miss.
  EXPECT_EQ(commandTable().size(), names.size());
  for (const std::string& name : names) {
    const Command* command = findCommand(name.c_str());
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(command, nullptr) << name;
    EXPECT_EQ(command->name, name);
  }
}

TEST_F(Driver, ForwardsTheOwnOptionsTheTableNamesInTheOrderGiven) {
  // Works on a copy of the probe record, so the forwarding letter does not leak into other tests.
  static const Command forwardingB = [] {
    Command command = probeRecord();
    command.forwardedOptions = "b";
    return command;
  }();
  Args args{"probe", "-a", "-b", "v", "-i", "X", "-C", "k=v", "-b", "w", "op"};
  EXPECT_EQ(runCommand(forwardingB, invocation, args.argc(), args.argv()), 7);
  // -a is missing because only b is named as an own option to forward, while -i and -C go along
  // without being named.
  EXPECT_EQ(forwardedWords(forwardingB, {"probe", "-a", "-b", "v", "-i", "X", "-C", "k=v", "-b", "w", "op"}),
            (Strings{"-b", "v", "-i", "X", "-C", "k=v", "-b", "w", "op"}));
  // IDs given apart stay apart, each run where it was given.
  EXPECT_EQ(forwardedWords(forwardingB, {"probe", "-i", "X", "-b", "v", "-i", "Y", "-i", "Z", "-b", "w", "-i", "T"}),
            (Strings{"-i", "X", "-b", "v", "-i", "Y", "-i", "Z", "-b", "w", "-i", "T"}));
  // These are the events of the single runCommand above: forwardedWords adds none, and -i and -C
  // do not reach the probe's own option handling.
  EXPECT_EQ(probeEvents(), (Strings{"-a", "-b v", "-b w", "execute op"}));
}

// Neither a prefix nor a longer word, other case, a trailing blank or an empty word finds a
// command.
TEST(CommandTable, MatchesWholeNamesExactly) {
  for (const char* word : {"-h", "ADD", "ad", "adds", "", "list "}) EXPECT_EQ(findCommand(word), nullptr) << word;
}

}  // namespace

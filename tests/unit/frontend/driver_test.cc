#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "frontend/frontend_internal.h"
#include "support/driver_state.h"
#include "runtime/util.h"

namespace {

using testsupport::Args;
using testsupport::kProbeUsage;
using testsupport::kReturned;
using testsupport::probeEvents;
using testsupport::probeRecord;
using testsupport::runInChild;
using Strings = std::vector<std::string>;

class Driver : public testsupport::FrontendTest {};

std::vector<const char*> withProbe(const std::vector<const char*>& args) {
  std::vector<const char*> words = {"probe"};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

TEST_F(Driver, TakesOutLongOptionsWhereverTheyStand) {
  Args args{"probe", "-a", "--trust", "-b", "--", "value", "op1", "--trust", "op2", "-a"};
  EXPECT_EQ(mendorCommand(probeRecord(), args.argc(), args.argv()), 7);
  // A long option in the value position of -b is taken out: -b gets "value".
  EXPECT_EQ(probeEvents(), (Strings{"-a", "-b value", "validate op1 op2 -a", "authCheck", "execute op1 op2 -a"}));
  EXPECT_EQ(tool_args.words, (Strings{"op1", "op2", "-a"}));
  EXPECT_EQ(vex_args.words, (Strings{"--trust", "--trust"}));
}

struct ShortOptionCase {
  std::vector<const char*> args;
  Strings events;
};

class ShortOptions : public Driver, public testing::WithParamInterface<ShortOptionCase> {};

TEST_P(ShortOptions, StopAtTheFirstOperandWithoutReordering) {
  Args args(withProbe(GetParam().args));
  mendorCommand(probeRecord(), args.argc(), args.argv());
  EXPECT_EQ(probeEvents(), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, ShortOptions,
    testing::Values(
        ShortOptionCase{{"--", "-a", "x"}, {"-a", "validate x", "authCheck", "execute x"}},
        ShortOptionCase{{"x", "-a"}, {"validate x -a", "authCheck", "execute x -a"}},
        ShortOptionCase{{"-ab", "v", "-"}, {"-a", "-b v", "validate -", "authCheck", "execute -"}},
        ShortOptionCase{{"-bv", "-b", "-a"}, {"-b v", "-b -a", "validate", "authCheck", "execute"}},
        ShortOptionCase{{}, {"validate", "authCheck", "execute"}}));

TEST_F(Driver, StartsGetoptAfreshOnEveryRun) {
  Args first{"probe", "-a", "x"};
  mendorCommand(probeRecord(), first.argc(), first.argv());
  testsupport::resetFrontend();
  Args second{"probe", "-b", "v"};
  mendorCommand(probeRecord(), second.argc(), second.argv());
  EXPECT_EQ(probeEvents(), (Strings{"-b v", "validate", "authCheck", "execute"}));
}

struct SyntaxCase {
  std::vector<const char*> args;
  std::string err;
};

class SyntaxErrors : public Driver, public testing::WithParamInterface<SyntaxCase> {};

TEST_P(SyntaxErrors, EndWithTheMessageAndTheUsage) {
  Args args(withProbe(GetParam().args));
  const auto result = runInChild([&] { mendorCommand(probeRecord(), args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, GetParam().err + "\n" + kProbeUsage);
  EXPECT_EQ(result.out, "");
}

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
  const auto result = runInChild([&] {
    mendorCommand(probeRecord(), args.argc(), args.argv());
    fputs("returned\n", stderr);
  });
  EXPECT_EQ(result.status, kExitSuccess);
  EXPECT_EQ(result.err, kProbeUsage);
}

TEST_F(Driver, RebootTakesNoOptionLetterAtAll) {
  Args args{"reboot", "-h"};
  const auto result = runInChild([&] { mendorCommand(rebootSC, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "reboot: invalid option -- 'h'\n\nUsage:\n");
}

TEST_F(Driver, AddGetoptErrorShowsBothFormsOfTheUsage) {
  Args args{"add", "-z"};
  const auto result = runInChild([&] { mendorCommand(addSC, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err,
            "add: invalid option -- 'z'\n\nUsage:\n"
            "    mendor add\n        -i patch-id ...\n        -x idlist=patch-list-file\n        -d patch-dir\n"
            "        -n system-name ...\n        -x mlist=system-list-file\n        -H host-name:port\n"
            "        -u user-name\n        -p user-password\n        -r role-name\n        -l role-password\n"
            "    mendor add -L\n        -i patch-id ...\n        -x idlist=patch-list-file\n        -d patch-dir\n");
}

TEST_F(Driver, OperandsOfARecordThatTakesNoneNameTheFirst) {
  Args args{"reboot", "now", "later"};
  const auto result = runInChild([&] { mendorCommand(rebootSC, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "This command does not accept arguments like \"now\", only options.\n\nUsage:\n");
}

TEST_F(Driver, MendorValidateAcceptsNoOperands) {
  const auto result = runInChild([] { mendorValidate(probeRecord(), 0, nullptr); });
  EXPECT_EQ(result.status, kReturned);
  EXPECT_EQ(result.err, "");
}

TEST_F(Driver, OperandsAfterTheFirstStayOperandsSoNothingGoesRemote) {
  Args args{"probe", "name", "-n", "x"};
  EXPECT_EQ(mendorCommand(probeRecord(), args.argc(), args.argv()), 7);
  EXPECT_EQ(tool_remote_args.words, Strings{});
  EXPECT_EQ(tool_args.words, (Strings{"name", "-n", "x"}));
}

TEST(SubcommandTable, HoldsTheTwelveRecordsInListingOrder) {
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"add", "d:n:i:x:C:D:H:LVhl:p:r:u:"},       {"analyze", "@n:C:i:x:C:D:H:LVhl:p:r:u:"},
      {"download", "d:n:C:i:x:C:D:H:LVhl:p:r:u:"}, {"get", "n:C:D:H:LVhl:p:r:u:"},
      {"getdocument", "n:C:D:H:LVhl:p:r:u:"},      {"order", "d:n:i:x:C:D:H:LVhl:p:r:u:"},
      {"remove", "n:qi:x:C:D:H:LVhl:p:r:u:"},      {"set", "n:C:D:H:LVhl:p:r:u:"},
      {"unset", "n:C:D:H:LVhl:p:r:u:"},            {"update", "d:n:C:i:x:C:D:H:LVhl:p:r:u:"},
      {"reboot", ""},                              {"list", "@n:C:D:H:LVhl:p:r:u:"}};
  size_t i = 0;
  for (SubCommand*** entry = subcmds; *entry != nullptr; ++entry, ++i) {
    ASSERT_LT(i, expected.size());
    const SubCommand* sc = **entry;
    EXPECT_STREQ(sc->name, expected[i].first);
    EXPECT_STREQ(sc->options, expected[i].second);
    EXPECT_EQ(sc->command, mendorCommand) << sc->name;
    EXPECT_EQ(sc->parseLongOpt, mendorParseLongOpt) << sc->name;
    EXPECT_EQ(sc->subcommandUsage, sc->generalUsage) << sc->name;
    EXPECT_EQ(findSubcommand(expected[i].first), sc);
  }
  EXPECT_EQ(i, expected.size());
}

TEST(SubcommandTable, MatchesWholeNamesExactly) {
  for (const char* word : {"-h", "ADD", "ad", "adds", "", "list "}) EXPECT_EQ(findSubcommand(word), nullptr) << word;
}

}  // namespace

/*
 * Checks what becomes of the sorted options: how they are joined into the argument vector of the
 * remote client, when the command stays local, and which combinations are refused.
 * remoteClientArguments builds that vector either with the real passwords or, for display, with
 * the values masked, and maskSecrets is also tested alone. Complete command lines go through
 * runCommand in a child. Their whole error output is compared, so a password that shows up in a
 * message fails the test.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "frontend/frontend_internal.h"
#include "support/driver_state.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/child.h"
#include "runtime/argv.h"

namespace {

using testsupport::Args;
using testsupport::kProbeUsage;
using testsupport::kReturned;
using testsupport::probeRecord;
using testsupport::runInChild;
using Strings = std::vector<std::string>;

class RemoteClientHandOver : public testsupport::FrontendTest {};

// The words before and after masking. With lone at -1 each option is followed by its value, apart
// from one at the very end.
struct MaskCase {
  Strings options;
  Strings shown;
  int lone = -1;  // the place of an option without its value
};

class Masking : public testing::TestWithParam<MaskCase> {};

TEST_P(Masking, HidesThePasswordValuesOnly) {
  EXPECT_EQ(maskSecrets(GetParam().options, GetParam().lone), GetParam().shown);
}

// In the last case --password at 1 is the value of --rolename and stays visible. --username at 2
// is the lone one, so pairing starts afresh at 3: -l hides "rs" and -p hides "-u". Without lone,
// "-l" would be taken for the user name, and "rs" would be shown. The mask has eight asterisks
// whatever the length, so "a" and "rolesecret" look alike.
INSTANTIATE_TEST_SUITE_P(
    RemoteClientHandOver, Masking,
    testing::Values(
        MaskCase{{"-u", "alice", "-p", "secret"}, {"-u", "alice", "-p", "********"}},
        MaskCase{{"-r", "admin", "-l", "rolesecret"}, {"-r", "admin", "-l", "********"}},
        MaskCase{{"--password", "a", "--rolepassword", "b"}, {"--password", "********", "--rolepassword", "********"}},
        // A value that looks like an option is a value: the -p after -u is
        // a user name, and the value after the second -p is a password.
        MaskCase{{"-u", "-p", "-p", "-u"}, {"-u", "-p", "-p", "********"}},
        MaskCase{{"--username", "--password", "-H", "h:1"}, {"--username", "--password", "-H", "h:1"}},
        MaskCase{{"-D", "-l", "--password", "-p"}, {"-D", "-l", "--password", "********"}},
        MaskCase{{"--password"}, {"--password"}}, MaskCase{{}, {}},
        // A long option given last has no value; the short options parsed
        // after it still pair up with theirs, even a glued value beginning
        // with "--".
        MaskCase{{"--username", "-p", "secret"}, {"--username", "-p", "********"}, 0},
        MaskCase{{"--username", "-p", "--secret"}, {"--username", "-p", "********"}, 0},
        MaskCase{{"--password", "-u", "bob"}, {"--password", "-u", "bob"}, 0},
        MaskCase{{"--rolename", "--password", "--username", "-l", "rs", "-p", "-u"},
                 {"--rolename", "--password", "--username", "-l", "********", "-p", "********"}, 2}));

// The order is the client's path, the command name, the client options, the console options, "--",
// the target systems and the forwarded words. It does not depend on the order of parsing: -n is
// parsed before -u here but comes after it in the vector. -V is left out.
TEST_F(RemoteClientHandOver, ArgumentVectorFollowsTheFixedOrder) {
  // Filled as the driver fills them, without the hand-over itself.
  appendWord(&invocation.clientOptions, "--trust");
  parseCommonOption(probeRecord(), invocation, 'n', "sys");
  parseCommonOption(probeRecord(), invocation, 'u', "user");
  parseCommonOption(probeRecord(), invocation, 'p', "pw");
  parseCommonOption(probeRecord(), invocation, 'V', nullptr);
  invocation.forwarded = {"-i", "123456-01", "op"};
  EXPECT_EQ(remoteClientArguments(probeRecord(), invocation, false),
            (Strings{paths::kRemoteClient, "probe", "--trust", "-u", "user", "-p", "pw", "--", "-n", "sys", "-i",
                     "123456-01", "op"}));
  EXPECT_EQ(remoteClientArguments(probeRecord(), invocation, true),
            (Strings{paths::kRemoteClient, "probe", "--trust", "-u", "user", "-p", "********", "--", "-n", "sys", "-i",
                     "123456-01", "op"}));
  EXPECT_EQ(invocation.consoleOptions, (Strings{"-u", "user", "-p", "pw"}));  // the list itself is unchanged
}

TEST_F(RemoteClientHandOver, WithoutRemoteOptionsTheCommandStaysLocal) {
  appendWord(&invocation.localOptions, "-L");
  appendWord(&invocation.clientOptions, "--trust");
  const auto result = runInChild([&] { handOverToRemoteClient(probeRecord(), invocation); });
  // kReturned shows that the hand-over came back to its caller. Neither -L nor --trust makes a
  // command remote.
  EXPECT_EQ(result.status, kReturned);
  EXPECT_EQ(result.err, "");
}

TEST_F(RemoteClientHandOver, AClientOptionWithoutAnotherSystemIsAUsageError) {
  // --timeout takes "5" as its value, whereas --gather takes none and leaves it as a separate
  // word. The message is the same for both and names just the option.
  for (const char* option : {"--gather", "--timeout"}) {
    Args args{"probe", "--trust", option, "5"};
    const auto result = runInChild([&] { runCommand(probeRecord(), invocation, args.argc(), args.argv()); });
    EXPECT_EQ(result.status, kExitSyntax);
    EXPECT_EQ(result.err, std::string("Option ") + option +
                              " is for other systems: name them with -n, -x mlist= or -H.\n\n" + kProbeUsage);
  }
}

// Each -L is repeated in the message. --rolepassword comes before -p although it was typed later,
// because the long options are parsed ahead of the short ones; the target systems follow the
// console options.
TEST_F(RemoteClientHandOver, LocalOnlyConflictsWithRemoteOptionsAndMasksPasswords) {
  Args args{"probe", "-L", "-p", "pw", "-n", "sys", "-L", "--rolepassword", "rp"};
  const auto result = runInChild([&] { runCommand(probeRecord(), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err,
            std::string("Incompatible options \"-L -L\" and \"--rolepassword ******** -p ******** -n sys\".\n\n") +
                kProbeUsage);
}

TEST_F(RemoteClientHandOver, MissingClientIsReportedWithMaskedOptions) {
  // With an executable client in place runCommand would not reach the message checked below.
  if (access(paths::kRemoteClient, X_OK) == 0) GTEST_SKIP() << "a remote client is installed on this machine";
  Args args{"probe", "-u", "user", "-l", "rp", "-n", "sys"};
  const auto result = runInChild([&] { runCommand(probeRecord(), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err,
            std::string("Option(s) \"-u user -l ******** -n sys\" require CIM support,\n"
                        "but CIM client support is not installed.\n\n") +
                kProbeUsage);
}

// "-n sys" alone would lead to the hand-over. The complaint about the missing patches shows that
// the command's own check runs first, whether or not a client is installed.
TEST_F(RemoteClientHandOver, ValidationComesBeforeTheHandOver) {
  Args args{"probe", "-n", "sys"};
  const auto result = runInChild([&] { runCommand(testsupport::multiProbeRecord(true), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "No patches specified.\n");
}

TEST_F(RemoteClientHandOver, VerboseEchoMasksPasswordsButTheClientGetsThemAndNoV) {
  // The echo and the vector come from remoteClientArguments; execTool is given the
  // masked copy to show. Run a harmless stand-in for the client.
  parseCommonOption(probeRecord(), invocation, 'p', "pw");
  parseCommonOption(probeRecord(), invocation, 'n', "sys");
  parseCommonOption(probeRecord(), invocation, 'V', nullptr);
  const auto result = runInChild([&] {
    // Must come before execTool, which does not return once the shell has replaced the process.
    setToolRunsEchoed(invocation.verbosity != 0);  // as the driver does after parsing
    Strings args = remoteClientArguments(probeRecord(), invocation, false);
    Strings shown = remoteClientArguments(probeRecord(), invocation, true);
    // With sh -c the first word after the script becomes $0 and is not part of "$@". The client's
    // path takes that place, so the printed words begin with "probe".
    args.insert(args.begin(), {"sh", "-c", "printf '%s\\n' \"$@\""});
    shown.insert(shown.begin(), {"sh", "-c", "printf '%s\\n' \"$@\""});
    execTool({.path = "/bin/sh", .words = args, .shownWords = shown});
  });
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, std::string("/bin/sh: sh -c printf '%s\\n' \"$@\" ") + paths::kRemoteClient +
                            " probe -p ******** -- -n sys\n");
  // The output comes from the started shell and holds the real "pw", while the echo on the error
  // output above shows the mask. Neither contains -V.
  EXPECT_EQ(result.out, "probe\n-p\npw\n--\n-n\nsys\n");
}

}  // namespace

/*
 * Feeds options one at a time to parseCommonOption and parseLongOption, then compares the word
 * lists, configuration and verbosity that they leave in the fixture's invocation. Inputs that end
 * the process run in a child, through runInChild or EXPECT_EXIT, so that the exit status and the
 * printed text can be checked while the test itself goes on. Two tests go one step further and
 * pass whole command lines to runCommand, because the effect of the sorted lists shows there:
 * whether the command counts as local or remote. Value tables drive the cases that differ just in
 * their input and expected words.
 */
#include <string>
#include <vector>

#include "config/config.h"
#include "frontend/frontend_internal.h"
#include "support/driver_state.h"
#include "runtime/fatal.h"
#include "runtime/child.h"
#include "runtime/argv.h"

namespace {

using testsupport::Args;
using testsupport::kProbeUsage;
using testsupport::probeRecord;
using testsupport::runInChild;
using testsupport::TempFile;
using Strings = std::vector<std::string>;

class CommonOptions : public testsupport::FrontendTest {};

TEST_F(CommonOptions, SortsEachOptionIntoItsList) {
  Args args{"probe", "-D", "dom", "-H", "h:1", "-l", "rp", "-p", "up", "-r", "role", "-u", "user",
            "-n", "sys", "-L", "-V", "-L", "-V", "-C", "a=b"};
  const Command& sc = probeRecord();
  // Relies on argv() ending with a null pointer, and starts at 1 to skip the program name.
  for (char** arg = args.argv() + 1; *arg != nullptr; ++arg) {
    const char letter = (*arg)[1];
    // Of the letters given above, -L and -V stand alone. For the rest *++arg steps onto the value,
    // so that the loop's own ++arg lands on the next option: "-D" "dom" is parsed as 'D' with
    // "dom", and the loop goes on at "-H".
    const bool takesValue = letter != 'L' && letter != 'V';
    parseCommonOption(sc, invocation, letter, takesValue ? *++arg : nullptr);
  }
  // An option and its value are stored as two neighbouring words, in the order of the command
  // line.
  EXPECT_EQ(invocation.consoleOptions,
            (Strings{"-D", "dom", "-H", "h:1", "-l", "rp", "-p", "up", "-r", "role", "-u", "user"}));
  EXPECT_EQ(invocation.targetSystems, (Strings{"-n", "sys"}));
  EXPECT_EQ(invocation.localOptions, (Strings{"-L", "-L"}));
  EXPECT_EQ(invocation.forwarded, (Strings{"-C", "a=b"}));
  EXPECT_EQ(invocation.clientOptions, Strings{});
  // The two -V appear in none of the lists above; they just raise this counter.
  EXPECT_EQ(invocation.verbosity, 2);
}

TEST_F(CommonOptions, CopiesTheValuesItIsGiven) {
  std::string value = "sys";
  parseCommonOption(probeRecord(), invocation, 'n', value.c_str());
  // If the list had kept the pointer instead of a copy, this assignment would show through in the
  // comparison below.
  value = "changed";
  EXPECT_EQ(invocation.targetSystems, (Strings{"-n", "sys"}));
}

// The text given after -C, and the two halves that the configuration must hold afterwards.
struct OverrideCase {
  const char* argument;
  const char* name;
  const char* value;
};

class ParameterOverride : public CommonOptions, public testing::WithParamInterface<OverrideCase> {};

TEST_P(ParameterOverride, SplitsAtTheFirstEqualsSign) {
  parseCommonOption(probeRecord(), invocation, 'C', GetParam().argument);
  EXPECT_STREQ(invocation.config.get(GetParam().name), GetParam().value);
  // The configuration gets the split pair, while the forwarded words keep the argument whole.
  EXPECT_EQ(invocation.forwarded, (Strings{"-C", GetParam().argument}));
}

// "a=b=c" sets a to "b=c", because later equals signs belong to the value. "empty=" must store an
// empty string: EXPECT_STREQ would fail if get returned null. "=v" shows that an empty name is
// accepted too.
INSTANTIATE_TEST_SUITE_P(CommonOptions, ParameterOverride,
                         testing::Values(OverrideCase{"a=b=c", "a", "b=c"}, OverrideCase{"empty=", "empty", ""},
                                         OverrideCase{"=v", "", "v"}));

TEST_F(CommonOptions, OverrideWithoutEqualsSignIsASyntaxError) {
  const auto result = runInChild([&] { parseCommonOption(probeRecord(), invocation, 'C', "a"); });
  EXPECT_EQ(result.status, kExitSyntax);
  // The whole error output is compared, so this also checks that no usage text follows the
  // message.
  EXPECT_EQ(result.err, "Invalid value assigned to -C property\n");
}

TEST_F(CommonOptions, HelpPrintsTheUsageAndEndsWithStatusZero) {
  const auto result = runInChild([&] { parseCommonOption(probeRecord(), invocation, 'h', nullptr); });
  EXPECT_EQ(result.status, kExitSuccess);
  // The usage goes to the error output even though the status is success.
  EXPECT_EQ(result.err, kProbeUsage);
}

TEST_F(CommonOptions, UnknownExtendedOptionNamesThePartBeforeTheEqualsSign) {
  for (const char* arg : {"other=1=2", "other", "idlist=x"}) {
    const auto result = runInChild([&, arg] { parseCommonOption(probeRecord(), invocation, 'x', arg); });
    EXPECT_EQ(result.status, kExitSyntax) << arg;
    // Without an equals sign find returns npos and substr keeps the whole word, so "other=1=2" and
    // "other" both give "other".
    const std::string kind = std::string(arg).substr(0, std::string(arg).find('='));
    EXPECT_EQ(result.err, kind + ":  Unknown -x option.\n\n" + kProbeUsage) << arg;
  }
}

// The status is kExitInternal and not kExitSyntax, which keeps a letter that no handler takes
// apart from a mistake in the command line.
TEST_F(CommonOptions, LetterNoHandlerTakesIsAnInternalError) {
  EXPECT_EXIT(parseCommonOption(probeRecord(), invocation, 'q', nullptr), testing::ExitedWithCode(kExitInternal),
              "^Option q unknown.  Shouldn't get here.\n$");
}

// A call of parseLongOption and its outcome. consumed is 0 when the option stands alone, 1 when it
// takes the next word and -1 when the word is not recognised; vexArgs is compared with
// clientOptions and vexRemoteArgs with consoleOptions.
struct LongCase {
  const char* arg;
  const char* next;
  int consumed;
  Strings vexArgs;
  Strings vexRemoteArgs;
};

class LongOptions : public CommonOptions, public testing::WithParamInterface<LongCase> {};

TEST_P(LongOptions, AreMatchedWhole) {
  EXPECT_EQ(parseLongOption(invocation, GetParam().arg, GetParam().next), GetParam().consumed);
  EXPECT_EQ(invocation.clientOptions, GetParam().vexArgs);
  EXPECT_EQ(invocation.consoleOptions, GetParam().vexRemoteArgs);
}

// The next word is taken as the value even if it looks like an option: "--password" "--trust"
// stores both and returns 1. A last "--username" returns 1 as well but stores just its own name.
// Abbreviations ("--user"), other case ("--Trust") and glued values ("--timeout=5") give -1 and
// leave both lists empty, and "--" is accepted without being stored.
INSTANTIATE_TEST_SUITE_P(
    CommonOptions, LongOptions,
    testing::Values(LongCase{"--", "-n", 0, {}, {}}, LongCase{"--trust", "x", 0, {"--trust"}, {}},
                    LongCase{"--domain", "d", 1, {}, {"--domain", "d"}},
                    LongCase{"--hostname", "h", 1, {}, {"--hostname", "h"}},
                    LongCase{"--rolepassword", "-r", 1, {}, {"--rolepassword", "-r"}},
                    LongCase{"--password", "--trust", 1, {}, {"--password", "--trust"}},
                    LongCase{"--rolename", "r", 1, {}, {"--rolename", "r"}},
                    LongCase{"--username", nullptr, 1, {}, {"--username"}},
                    LongCase{"--password=x", nullptr, -1, {}, {}}, LongCase{"--Trust", nullptr, -1, {}, {}},
                    LongCase{"--user", "u", -1, {}, {}}, LongCase{"---trust", nullptr, -1, {}, {}},
                    LongCase{"--gather", "x", 0, {"--gather"}, {}},
                    LongCase{"--exclude", "web[1-3]", 1, {"--exclude", "web[1-3]"}, {}},
                    LongCase{"--parallel", "8", 1, {"--parallel", "8"}, {}},
                    LongCase{"--timeout", "-n", 1, {"--timeout", "-n"}, {}},
                    LongCase{"--max-failed", "2", 1, {"--max-failed", "2"}, {}},
                    LongCase{"--failed", "f", 1, {"--failed", "f"}, {}},
                    LongCase{"--results", "r", 1, {"--results", "r"}, {}},
                    LongCase{"--timeout=5", nullptr, -1, {}, {}}));

// Unlike --username, which is stored alone when nothing follows, --timeout without a next word
// ends the process.
TEST_F(CommonOptions, AClientOptionAsLastArgumentNeedsItsValue) {
  EXPECT_EXIT(parseLongOption(invocation, "--timeout", nullptr), testing::ExitedWithCode(kExitSyntax),
              "^Option --timeout needs a value.\n$");
}

// -L fills the local list and the lone --username the console list, so runCommand finds both in
// use and refuses the combination.
TEST_F(CommonOptions, UsernameAsLastArgumentStillMakesTheCommandRemote) {
  Args args{"probe", "-L", "--username"};
  const auto result = runInChild([&] { runCommand(probeRecord(), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, std::string("Incompatible options \"-L\" and \"--username\".\n\n") + kProbeUsage);
}

struct MachineListCase {
  std::string content;
  Strings names;
};

class MachineList : public CommonOptions, public testing::WithParamInterface<MachineListCase> {};

// A name from the file must look as if it had been typed as "-n name". The mlist option itself is
// used up here, so forwarded stays empty.
TEST_P(MachineList, YieldsTheFirstNameOfEachLine) {
  TempFile file(GetParam().content);
  parseCommonOption(probeRecord(), invocation, 'x', ("mlist=" + std::string(file.path())).c_str());
  Strings expected;
  for (const std::string& name : GetParam().names) expected.insert(expected.end(), {"-n", name});
  EXPECT_EQ(invocation.targetSystems, expected);
  EXPECT_EQ(invocation.forwarded, Strings{});
}

// A "#" ends a name even without a blank before it, and a last line without a newline still
// counts. In the "evil" case the "#" and 998 blanks make exactly 999 characters, so "evil" starts
// a new piece; it still belongs to the comment line and must not be taken for a name.
INSTANTIATE_TEST_SUITE_P(
    CommonOptions, MachineList,
    testing::Values(MachineListCase{"  alpha   # the first\n", {"alpha"}}, MachineListCase{"beta#x\n", {"beta"}},
                    MachineListCase{"\t gamma delta\n", {"gamma"}}, MachineListCase{"# comment\n\n \t\n", {}},
                    MachineListCase{"  #alpha\n", {}}, MachineListCase{"one\ntwo\nthree", {"one", "two", "three"}},
                    MachineListCase{"", {}},
                    // 998 characters and the newline fill one piece of 999.
                    MachineListCase{std::string(998, 'a') + "\nb\n", {std::string(998, 'a'), "b"}},
                    // Of a longer line only the first piece counts.
                    MachineListCase{std::string(1500, 'a') + "\nb\n", {std::string(999, 'a'), "b"}},
                    MachineListCase{"#" + std::string(998, ' ') + "evil\n", {}},
                    // 999 characters fill the piece; the newline alone yields nothing.
                    MachineListCase{std::string(999, 'a') + "\nb\n", {std::string(999, 'a'), "b"}}));

TEST_F(CommonOptions, ListFilesAndTargetsAccumulateInCommandLineOrder) {
  TempFile first("one\ntwo\n");
  TempFile second("three\n");
  const std::string a = "mlist=" + std::string(first.path());
  const std::string b = "mlist=" + std::string(second.path());
  Args args{"probe", "-n", "zero", "-x", a.c_str(), "-n", "mid", "-x", b.c_str()};
  const auto result = runInChild([&] {
    // Stepping by two works because each option in this vector has a value: (*arg)[1] is the
    // letter and arg[1] the word after it.
    for (char** arg = args.argv() + 1; *arg != nullptr; arg += 2) parseCommonOption(probeRecord(), invocation, (*arg)[1], arg[1]);
    fputs(joinWords(invocation.targetSystems).c_str(), stdout);
  });
  EXPECT_EQ(result.out, "-n zero -n one -n two -n mid -n three");
}

// The file yields no -n word, so nothing makes the command remote. runCommand must return to the
// caller here, which is why no child is needed.
TEST_F(CommonOptions, AListFileOfCommentsLeavesTheCommandLocal) {
  TempFile file("# nobody\n\n");
  const std::string arg = "mlist=" + std::string(file.path());
  Args args{"probe", "-x", arg.c_str()};
  EXPECT_EQ(runCommand(probeRecord(), invocation, args.argc(), args.argv()), 7);
}

TEST_F(CommonOptions, UnreadableListFileEndsWithTheSystemError) {
  // mkdtemp replaces the X's in place, so dir must be a writable array and holds the real path
  // afterwards.
  char dir[] = "/tmp/mendor-test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/nonexistent/hosts", "/nonexistent/hosts: No such file or directory\n"},
      {dir, std::string(dir) + ": Is a directory\n"}};
  for (const auto& [path, message] : cases) {
    const std::string option = "mlist=" + path;
    const auto result = runInChild([&] { parseCommonOption(probeRecord(), invocation, 'x', option.c_str()); });
    EXPECT_EQ(result.status, kExitSyntax) << path;
    EXPECT_EQ(result.err, message);
  }
  // Reached even after a failed comparison, since the EXPECT macros in the loop do not leave the
  // test.
  rmdir(dir);
}

}  // namespace

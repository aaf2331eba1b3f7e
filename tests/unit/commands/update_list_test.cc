/*
 * Feeds options into an invocation one at a time, then reads its update IDs back in four ways: as
 * an array, as a comma list, as words for another command and as calls of an action. The array and
 * the comma list run from the last ID given to the first, the words and the calls in the order
 * given. IDs come from -i directly or from the lines of a file named by -x idlist=. Tests of fatal
 * errors run the whole command in a child, since those errors end the process.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "support/driver_state.h"
#include "runtime/fatal.h"

namespace {

using testsupport::Args;
using testsupport::kProbeUsage;
using testsupport::kReturned;
using testsupport::multiProbeRecord;
using testsupport::probeEvents;
using testsupport::runInChild;
using testsupport::TempFile;
using Strings = std::vector<std::string>;

class UpdateList : public testsupport::FrontendTest {
 protected:
  Strings array() const { return updateIdsNewestFirst(invocation.updateIds); }
  std::string commaList() const { return updateIdsCommaList(invocation.updateIds); }
  int forEachGiven(int (*action)(const char*)) const { return forEachUpdate(invocation.updateIds, action); }
  // As the driver does: what the update list leaves goes to the common options.
  void give(const char* option, const char* arg) {
    // The option is written with its dash, so "-i" passes 'i'. A false return means the option
    // does not concern the update list.
    if (!parseUpdateListOption(invocation, option[1], arg))
      parseCommonOption(multiProbeRecord(false), invocation, option[1], arg);
  }
};

TEST_F(UpdateList, RunsFromTheLastIdGivenToTheFirst) {
  give("-i", "A");
  give("-i", "B");
  give("-i", "C");
  EXPECT_EQ(invocation.updateIds.size(), 3U);
  EXPECT_EQ(array(), (Strings{"C", "B", "A"}));
  EXPECT_EQ(commaList(), "C,B,A");
  // Parsing these words again rebuilds the same list; words in array order would turn C,B,A into
  // A,B,C.
  EXPECT_EQ(forwardedWords(invocation), (Strings{"-i", "A", "-i", "B", "-i", "C"}));
  EXPECT_EQ(forEachGiven(testsupport::probeExecuteOne), 0);
  EXPECT_EQ(probeEvents(), (Strings{"one A", "one B", "one C"}));
}

// Text given with -i is not checked for the form of an ID, unlike the lines of a file, and a
// repeated ID is neither dropped nor merged.
TEST_F(UpdateList, KeepsDuplicatesAndTakesAnyTextAsTyped) {
  give("-i", "123456-01");
  give("-i", "123456-01");
  give("-i", "not an id");
  EXPECT_EQ(array(), (Strings{"not an id", "123456-01", "123456-01"}));
  EXPECT_EQ(commaList(), "not an id,123456-01,123456-01");
}

// Three entries need two commas: "", "" and "A" join to ",,A". A join that adds a comma only once
// its text is non-empty would give "A" here.
TEST_F(UpdateList, CommaListPutsACommaBetweenEachTwoIdsEvenEmptyOnes) {
  give("-i", "A");
  give("-i", "");
  give("-i", "");
  EXPECT_EQ(commaList(), ",,A");
}

// The file is read when its option is parsed, so its lines fall between A and B. The forwarded
// words carry the IDs found, not the file's name.
TEST_F(UpdateList, FileIdsCountAsGivenAtThePlaceOfTheOption) {
  TempFile file("111111-01\n222222-02\n");
  give("-i", "A");
  give("-x", ("idlist=" + std::string(file.path())).c_str());
  give("-i", "B");
  EXPECT_EQ(array(), (Strings{"B", "222222-02", "111111-01", "A"}));
  EXPECT_EQ(forwardedWords(invocation), (Strings{"-i", "A", "-i", "111111-01", "-i", "222222-02", "-i", "B"}));
}

TEST_F(UpdateList, EmptyListHasNoCommaListAndExecutesNothing) {
  EXPECT_EQ(invocation.updateIds.size(), 0U);
  EXPECT_EQ(array(), Strings{});
  EXPECT_EQ(commaList(), "");
  EXPECT_EQ(forEachGiven(testsupport::probeExecuteOne), 0);
  EXPECT_EQ(probeEvents(), Strings{});
}

struct RecordCase {
  std::string line;
  Strings ids;
};

class UpdateListFile : public UpdateList, public testing::WithParamInterface<RecordCase> {};

TEST_P(UpdateListFile, YieldsOnlyLinesThatBeginWithAnId) {
  TempFile file(GetParam().line);
  give("-x", ("idlist=" + std::string(file.path())).c_str());
  EXPECT_EQ(array(), GetParam().ids);
}

// An ID is six digits, a dash and two digits, after optional blanks, and the next byte must not be
// a digit, a letter or a dash: "123456-012" gives nothing, "123456-01#x" gives the ID. A line
// yields one ID at most. In the long cases the cut-off rest must not be read as a new line: "#"
// and 998 blanks fill the 999 bytes, so the rest would begin with 123456-01. In the last case a
// third piece of 999 bytes would start with 11 blanks and then that ID.
INSTANTIATE_TEST_SUITE_P(
    UpdateList, UpdateListFile,
    testing::Values(RecordCase{"123456-01\n", {"123456-01"}}, RecordCase{"\t\t123456-01\n", {"123456-01"}},
                    RecordCase{"  123456-01 and more\n", {"123456-01"}}, RecordCase{"123456-01#x\n", {"123456-01"}},
                    RecordCase{"  123456-012 and more\n", {}}, RecordCase{"123456-01-1\n", {}},
                    RecordCase{"123456-01b\n", {}}, RecordCase{"123456-01Z\n", {}},
                    RecordCase{"123456-01,654321-02\n", {"123456-01"}}, RecordCase{"12345-01\n", {}},
                    RecordCase{"# 123456-01\n", {}}, RecordCase{"x123456-01\n", {}}, RecordCase{"123456-1\n", {}},
                    RecordCase{"\n\n", {}}, RecordCase{"111111-01\n222222-02", {"222222-02", "111111-01"}},
                    // Only the first 999 bytes of a line count.
                    RecordCase{"#" + std::string(998, ' ') + "123456-01\n222222-02\n", {"222222-02"}},
                    RecordCase{"111111-01" + std::string(2000, ' ') + "123456-01\n", {"111111-01"}}));

// The letter x alone does not decide who takes the option: with mlist= it must pass through to the
// common options, which add the system named in the file.
TEST_F(UpdateList, OtherExtendedOptionsGoToTheCommonOptions) {
  TempFile file("sys\n");
  give("-x", ("mlist=" + std::string(file.path())).c_str());
  give("-n", "other");
  EXPECT_EQ(invocation.targetSystems, (Strings{"-n", "sys", "-n", "other"}));
  EXPECT_EQ(invocation.updateIds.size(), 0U);
}

// The -i A after the bad file would have filled the required list, so the exit comes from the file
// itself and not from the check for an empty list.
TEST_F(UpdateList, UnreadableFileEndsDuringOptionParsing) {
  Args args{"probe", "-x", "idlist=/nonexistent/ids", "-i", "A"};
  const auto result = runInChild([&] {
    runCommand(multiProbeRecord(true), invocation, args.argc(), args.argv());
  });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "/nonexistent/ids: No such file or directory\n");
}

// A readable file without IDs is no error in itself; the list it leaves empty is refused once the
// options are parsed.
TEST_F(UpdateList, RequiredListMustNotBeEmpty) {
  TempFile file("# no ids here\n");
  const std::string arg = "idlist=" + std::string(file.path());
  Args args{"probe", "-x", arg.c_str()};
  const auto result = runInChild([&] { runCommand(multiProbeRecord(true), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "No patches specified.\n");
}

// The same empty list passes when the record does not require one, and the call returns 7 to the
// test instead of exiting.
TEST_F(UpdateList, OptionalListMayBeEmpty) {
  Args args{"probe"};
  EXPECT_EQ(runCommand(multiProbeRecord(false), invocation, args.argc(), args.argv()), 7);
}

// Both errors apply here, as the required list is empty too. The message names the first operand
// alone, and the usage follows it.
TEST_F(UpdateList, OperandsAreRefusedBeforeTheListIsChecked) {
  Args args{"probe", "123456-01", "x"};
  const auto result = runInChild([&] { runCommand(multiProbeRecord(true), invocation, args.argc(), args.argv()); });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err,
            std::string("This command does not accept arguments like \"123456-01\", only options.\n\n") + kProbeUsage);
}

// Lets an ID name its own result: "3" returns 3.
int scriptedResult(const char* id) { return atoi(id); }

// The largest result comes from the middle ID, so neither the first nor the last decides. The
// maximum starts at 0, which is why -1 and -2 give 0.
TEST_F(UpdateList, ExecuteReturnsTheLargestResultAndRunsEveryId) {
  for (const char* id : {"0", "3", "1"}) give("-i", id);
  EXPECT_EQ(forEachGiven(scriptedResult), 3);
  invocation.updateIds.clear();
  for (const char* id : {"-1", "-2"}) give("-i", id);
  EXPECT_EQ(forEachGiven(scriptedResult), 0);
}

}  // namespace

// The installer's log file: remembered in the installer's pass from its log
// line, shown through the log table at the next log line or at the final
// call, forgotten after.
#include "runtime/readlogfile.h"
#include "runtime/filter_row.h"

#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace {

// The installer's standard-output rows around its log line.
const FilterRule installerRows[] = {{"^See ([^ ]*/log)$0 for details", rememberLogFile},
                              {nullptr, printLine}};

class LogFileTest : public testing::Test {
 protected:
  void runInstallerOutput(const std::string& text) {
    const std::string input = dir.write("installer.out", text);
    const int fd = open(input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Passes the FilterPass itself, not a table, so a log remembered during this input is still
    // held by `installer` when finalCallErrors() asks for it.
    filterStream(fd, installer);
  }

  // The installer names its log ".../log", one directory per update.
  std::string writeLog(const std::string& update, const std::string& text) {
    mkdir(dir.file(update).c_str(), 0755);
    return dir.write(update + "/log", text);
  }

  // Capturing starts just before the call, so the result holds only what the final call wrote, not
  // errors from an earlier run. The call also forgets the path, which is why a second one returns
  // an empty string.
  std::string finalCallErrors() {
    testing::internal::CaptureStderr();
    showRememberedLogFile(installer);
    return testing::internal::GetCapturedStderr();
  }

  ScratchDir dir;
  FilterPass installer{installerRows};
};

TEST_F(LogFileTest, LogTableHidesStretchesAndRoutineLines) {
  // "This appears to be an attempt" opens a stretch that the empty line closes; "Package not
  // patched:" opens one that "Original package not installed." closes, and none of these four
  // lines is shown. The dry-run, no-changes and "was successful" lines are dropped one by one,
  // while "failed" stays. The last line gains the newline it lacks.
  const std::string log = dir.write("log",
                                    "first\n"
                                    "This appears to be an attempt\n"
                                    "hidden by the first stretch\n"
                                    "\n"
                                    "after the empty line\n"
                                    "Package not patched:\n"
                                    "hidden by the second stretch\n"
                                    "Original package not installed.\n"
                                    "after the second stretch\n"
                                    "\n"
                                    "Dryrun complete.\n"
                                    "No changes were made to the system.\n"
                                    "Installation of <123456-01> was successful.\n"
                                    "Installation of <123456-01> failed.\n"
                                    "last without newline");
  // Calls the action directly, so the line need not match a row; only the capture names the log.
  // The true result means the log line is consumed and not printed.
  EXPECT_TRUE(rememberLogFile(installer, "See it", log.c_str()));
  EXPECT_EQ(finalCallErrors(),
            "first\nafter the empty line\nafter the second stretch\n"
            "Installation of <123456-01> failed.\nlast without newline\n");
}

TEST_F(LogFileTest, EachLogIsShownWhenTheNextLogLineArrivesOrAtTheEnd) {
  const std::string a = writeLog("a", "from a\n");
  const std::string b = writeLog("b", "from b\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The first "See" line only remembers a. The second shows a and remembers b, so "from a" appears
  // during the run, while b is still waiting when the input ends and is left to the final call.
  runInstallerOutput("See " + a + " for details\nbetween\nSee " + b + " for details\nend\n");
  const std::string duringRun = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "between\nend\n");
  EXPECT_EQ(duringRun, "from a\n");
  EXPECT_EQ(finalCallErrors(), "from b\n");
  EXPECT_EQ(finalCallErrors(), "") << "a final call with nothing remembered does nothing";
}

// The path is held by the pass that read the log line, not by the process.
TEST_F(LogFileTest, EachPassShowsOnlyTheLogItRemembers) {
  const std::string a = writeLog("a", "from a\n");
  FilterPass other(installerRows);
  rememberLogFile(other, "See", a.c_str());
  // `installer` has read no log line, so its final call writes nothing although `other` holds a
  // path.
  EXPECT_EQ(finalCallErrors(), "");
  testing::internal::CaptureStderr();
  showRememberedLogFile(other);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "from a\n");
}

TEST_F(LogFileTest, LogThatCannotBeOpenedIsReportedAndForgotten) {
  // The directory "gone" is not created either. Remembering the path reports nothing within the
  // captured text: the message comes from the final call, which then forgets the path although no
  // log was shown.
  const std::string missing = dir.file("gone/log");
  rememberLogFile(installer, "See", missing.c_str());
  EXPECT_EQ(finalCallErrors(), missing + ": No such file or directory\n");
  EXPECT_EQ(finalCallErrors(), "");
}

// A stretch the log opens or closes stays in the log: the installer's pass
// goes on as it was, hidden or not.
TEST_F(LogFileTest, LogPassLeavesTheInstallerPassAsItWas) {
  const FilterRule rows[] = {{"^See ([^ ]*/log)$0 for details", rememberLogFile},
                             {"^open", startHiddenStretch},
                             {"^close", endHiddenStretch},
                             {nullptr, printLine}};
  // This log ends with its stretch still open. Were that state shared, the installer's line
  // "shown" would be hidden after it.
  const std::string opening = writeLog("a", "Package not patched\n");
  const std::string plain = writeLog("b", "plain\n");
  const std::string closing = writeLog("c", "\n");
  // The second "See" line shows the first log, and "shown" is still printed. The third arrives
  // while the installer's own stretch is open and shows the second log, whose "plain" is written
  // all the same. "hidden" stays hidden, and "close" ends the stretch and is printed by the
  // default row.
  const std::string output = "See " + opening + " for details\nSee " + plain + " for details\nshown\n" +
                             "open\nSee " + closing + " for details\nhidden\nclose\n";
  const std::string input = dir.write("out", output);
  const int fd = open(input.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  filterStream(fd, rows);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\nclose\n");
  EXPECT_EQ(errors, "plain\n") << "a log starts its own pass unhidden";
}

TEST(LogTable, EveryRowCompiles) {
  // Relies on the row with a null pattern that ends the table. Filtering compiles a pattern only
  // when a line reaches it, so a bad row could otherwise go unnoticed until such a line came.
  for (const FilterRule* row = logFilter; row->pattern != nullptr; ++row)
    EXPECT_NE(RowMatcher::forPattern(row->pattern), nullptr) << row->pattern;
}

}  // namespace

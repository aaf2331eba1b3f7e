// Evaluating lines against filter tables: row order, the hidden stretch, the
// capture, patterns compiled when a line first reaches them, and the
// bad-pattern exit.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "runtime/filter_pass.h"
#include "runtime/secrets.h"

namespace {

// Runs short texts through filter tables and checks which actions ran, with which line and
// capture, and what reached standard output and standard error. The fixture's tests write the text
// to a scratch file and hand its descriptor to filterStream. Recording actions append to the
// shared list `seen`, which SetUp empties before each of them. The last two tests send both
// streams of the process into one file instead, to check the order and the timing of the writes.
struct Seen {
  std::string line;
  std::string capture;  // "(null)" for a null capture
};
std::vector<Seen> seen;

// Returning true consumes the line, so the rows below do not see it. A std::string cannot be built
// from a null pointer, hence the text "(null)", which also keeps a null capture apart from an
// empty one.
bool record(FilterPass&, const char* line, const char* capture) {
  seen.push_back({line, capture != nullptr ? capture : "(null)"});
  return true;
}

// Returns false, so the rows below still get the line and it can stand in `seen` more than once.
bool recordAndPass(FilterPass& pass, const char* line, const char* capture) {
  record(pass, line, capture);
  return false;
}

class FilterTest : public testing::Test {
 protected:
  void SetUp() override { seen.clear(); }

  // Runs the text through the table as a tool's output would be.
  void filterText(const std::string& text, const FilterRule* table) {
    const std::string input = dir.write("input", text);
    const int fd = open(input.c_str(), O_RDONLY);
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_GE(fd, 0);
    filterStream(fd, table);
  }

  ScratchDir dir;
};

TEST_F(FilterTest, RowsAreTriedInOrderUntilOneConsumes) {
  // "abc" is recorded by the first row and passed on, then consumed by the second, so it is seen
  // twice. "ab" would also match "b$" but stops at the second row. "xb" is taken by the third row,
  // and "zzz" falls to the row with no pattern.
  FilterRule table[] = {{"^a", recordAndPass}, {"^ab", record}, {"b$", record}, {nullptr, record}};
  filterText("abc\nab\nxb\nzzz\n", table);
  const std::vector<std::string> expected = {"abc", "abc", "ab", "ab", "xb", "zzz"};
  std::vector<std::string> lines;
  for (const Seen& s : seen) lines.push_back(s.line);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(seen.back().capture, "(null)") << "the default action gets a null capture";
}

TEST_F(FilterTest, CaptureIsResultZeroOfTheMatchingRow) {
  // The "$0" after the group stores what the group matched as result zero. "See nothing" begins
  // the same way but lacks the rest of the pattern, so the default row takes it.
  FilterRule table[] = {{"^See ([^ ]*/log)$0 for details", record}, {nullptr, record}};
  filterText("See /var/log/updinstall/123456-01/log for details\nSee nothing\n", table);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].capture, "/var/log/updinstall/123456-01/log");
  EXPECT_EQ(seen[1].capture, "(null)");
}

TEST_F(FilterTest, HiddenStretchHidesItsOpeningLineAndShowsItsClosingLine) {
  // The installer's standard-output rows that open and close a stretch.
  FilterRule table[] = {{"^[^ ]", endHiddenStretch},
                        {"^$", dropLine},
                        {"^Patch packages installed", startHiddenStretch},
                        {nullptr, printLine}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // "shown" and "next" start with a non-space, so the first row closes the stretch and lets them
  // go on to printLine. The heading closes and then opens it. The indented lines do not match "^[^
  // ]" and stay hidden, and the empty line is dropped without closing anything.
  filterText("shown\nPatch packages installed:\n  ORVXfoo\n\n  ORVXbar\nnext\n", table);
  FilterRule errorRows[] = {{"^open", startHiddenStretch}, {nullptr, printLineToStderr}};
  filterText("open\nerror text\n", errorRows);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\nnext\n");
  EXPECT_EQ(errors, "") << "print and error actions write nothing while a stretch is open";
}

TEST_F(FilterTest, EveryPassStartsWithTheStretchClosed) {
  FilterRule table[] = {{"^open", startHiddenStretch}, {nullptr, printLine}};
  testing::internal::CaptureStdout();
  // This input ends with its stretch still open. The next call uses the same table and prints, so
  // the open stretch is kept neither in the table nor from call to call.
  filterText("open\nhidden\n", table);
  filterText("shown\n", table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

bool printAndPass(FilterPass& pass, const char* line, const char*) {
  pass.print(line);
  return false;
}

// A line printed by an action that lets later rows see it is written whole,
// newline and all, even when a later row's action has the pass write first.
TEST_F(FilterTest, LinePrintedBeforeALaterActionIsWrittenWhole) {
  // The "a" lines are printed by the first row and consumed by the second, so the default row does
  // not print them again; only "b" gets that far.
  FilterRule table[] = {{"^a", printAndPass}, {"^a", record}, {nullptr, printLine}};
  testing::internal::CaptureStdout();
  filterText("a1\nb\na2\n", table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a1\nb\na2\n");
}

TEST_F(FilterTest, IgnoreRowsDropLinesWhateverTheStretch) {
  FilterRule table[] = {{"^drop", dropLine}, {nullptr, printLineToStderr}};
  testing::internal::CaptureStderr();
  filterText("drop me\nkeep\n", table);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "keep\n");
}

TEST_F(FilterTest, PrintedAndErrorLinesShowNoSecret) {
  secretRegister("/srv/hidden");
  FilterRule table[] = {{"^err", printLineToStderr}, {nullptr, printLine}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  filterText("err /srv/hidden/x\n118700-01 downloaded to /srv/hidden/118700-01\n", table);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "118700-01 downloaded to ********/118700-01\n");
  EXPECT_EQ(errors, "err ********/x\n");
  // Registered text stays masked after filterStream returns, so it is cleared before other tests
  // in this process print.
  secretClear();
}

TEST_F(FilterTest, FaultyRowThatNoLineReachesIsHarmless) {
  // "." consumes both lines, so the second pattern is not compiled. Compiling the whole table up
  // front would end the process here, as the next test shows for a row that is reached.
  const FilterRule table[] = {{".", record}, {"(unbalanced", record}, {nullptr, record}};
  filterText("x\ny\n", table);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(FilterTest, BadPatternEndsTheProcessWhenALineReachesIt) {
  FilterRule table[] = {{"^x", dropLine}, {"(unbalanced", dropLine}, {nullptr, dropLine}};
  // The statement runs in a child process, so the exit does not end the test program. "x" is
  // consumed by the first row; "other" is the line that reaches the bad pattern.
  EXPECT_EXIT(filterText("x\nother\n", table), testing::ExitedWithCode(127),
              "^Bad filter \"\\(unbalanced\"\n$");
}

TEST_F(FilterTest, EmptyInputCallsNoAction) {
  FilterRule table[] = {{"^$", record}, {nullptr, record}};
  filterText("", table);
  EXPECT_TRUE(seen.empty());
}

TEST_F(FilterTest, PieceOf999BytesIsFollowedByItsEmptyRest) {
  // The 999 letters fill one piece and go to the default row. The empty rest must be consumed by
  // the first row, or the default row would record it again and three entries would be seen.
  FilterRule table[] = {{"^$", record}, {nullptr, recordAndPass}};
  filterText(std::string(999, 'a') + "\n", table);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].line, std::string(999, 'a'));
  EXPECT_EQ(seen[1].line, "") << "the newline arrives as an empty line that \"^$\" sees";
}

}  // namespace

namespace {

// Standard output and standard error of the process go to one file for the
// call; returns what the file got.
template <typename Work>
std::string sharedOutput(const ScratchDir& dir, Work work) {
  const std::string path = dir.file("shared");
  // Both streams are duplicates of this one descriptor and so share a file offset: writes land one
  // after the other. Two separate opens would overwrite each other.
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Sends text buffered earlier to its old destination before the descriptors change.
  fflush(nullptr);
  const int savedOut = dup(STDOUT_FILENO);
  const int savedErr = dup(STDERR_FILENO);
  dup2(file, STDOUT_FILENO);
  dup2(file, STDERR_FILENO);
  close(file);
  work();
  // Must come before the descriptors are put back, or text still buffered would miss the file.
  fflush(nullptr);
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  return readFile(path);
}

TEST(FilterOutput, PrintedAndErrorLinesKeepTheirOrderInOneFile) {
  ScratchDir dir;
  const FilterRule table[] = {{"^err", printLineToStderr}, {nullptr, printLine}};
  const std::string input = dir.write("input", "out 1\nout 2\nerr 1\nout 3\nerr 2\n");
  // If printed lines sat in a buffer while error lines were written at once, "err 1" would come
  // before "out 1".
  const std::string shared = sharedOutput(dir, [&] { filterStream(open(input.c_str(), O_RDONLY), table); });
  EXPECT_EQ(shared, "out 1\nout 2\nerr 1\nout 3\nerr 2\n");
}

// The tool waits until its first line has been written before it writes the
// second: the pass must not hold printed lines while it waits for input.
TEST(FilterOutput, PrintedLineIsWrittenBeforeThePassWaitsForMore) {
  ScratchDir dir;
  // Has to be the name sharedOutput uses, since the child looks there for the first line.
  const std::string path = dir.file("shared");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(nullptr);
  const pid_t tool = fork();
  if (tool == 0) {
    close(fds[0]);
    if (write(fds[1], "first\n", 6) != 6) _exit(2);
    // Gives up after 500 tries of 10 ms, about 5 seconds. The second line is sent either way, so a
    // pass that holds lines back fails by exit code 1 instead of hanging.
    for (int tries = 0; tries < 500 && readFile(path) != "first\n"; ++tries) usleep(10000);
    const bool written = readFile(path) == "first\n";
    if (write(fds[1], "second\n", 7) != 7) _exit(2);
    _exit(written ? 0 : 1);
  }
  // While this process held a write end, the pipe would not reach end of file and filterStream
  // would keep waiting after the child had ended.
  close(fds[1]);
  const FilterRule table[] = {{nullptr, printLine}};
  const std::string shared = sharedOutput(dir, [&] { filterStream(fds[0], table); });
  int status = 0;
  waitpid(tool, &status, 0);
  EXPECT_EQ(shared, "first\nsecond\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first line came only after the second";
}

}  // namespace

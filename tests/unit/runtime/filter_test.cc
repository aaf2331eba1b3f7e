// Evaluating lines against filter tables: row order, the hidden stretch, the
// capture, patterns compiled once on first use, and the bad-pattern exit.
#include <fcntl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "runtime/util_filter.h"

namespace {

struct Seen {
  std::string line;
  std::string capture;  // "(null)" for a null capture
};
std::vector<Seen> seen;

int record(const char* line, const char* capture) {
  seen.push_back({line, capture != nullptr ? capture : "(null)"});
  return 1;
}

int recordAndPass(const char* line, const char* capture) {
  record(line, capture);
  return 0;
}

class FilterTest : public testing::Test {
 protected:
  void SetUp() override { seen.clear(); }

  // Runs the text through the table as a tool's output would be.
  void filterText(const std::string& text, FilterRule* table) {
    const std::string input = dir.write("input", text);
    const int fd = open(input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    filterfd(fd, table);
  }

  ScratchDir dir;
};

TEST_F(FilterTest, RowsAreTriedInOrderUntilOneConsumes) {
  FilterRule table[] = {{"^a", recordAndPass}, {"^ab", record}, {"b$", record}, {nullptr, record}};
  filterText("abc\nab\nxb\nzzz\n", table);
  const std::vector<std::string> expected = {"abc", "abc", "ab", "ab", "xb", "zzz"};
  std::vector<std::string> lines;
  for (const Seen& s : seen) lines.push_back(s.line);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(seen.back().capture, "(null)") << "the default action gets a null capture";
}

TEST_F(FilterTest, CaptureIsResultZeroOfTheMatchingRow) {
  FilterRule table[] = {{"^See ([^ ]*/log)$0 for details", record}, {nullptr, record}};
  filterText("See /var/sadm/patch/123456-01/log for details\nSee nothing\n", table);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].capture, "/var/sadm/patch/123456-01/log");
  EXPECT_EQ(seen[1].capture, "(null)");
}

TEST_F(FilterTest, HiddenStretchHidesItsOpeningLineAndShowsItsClosingLine) {
  // The installer's standard-output rows that open and close a stretch.
  FilterRule table[] = {{"^[^ ]", filterEndIgnore},
                        {"^$", filterIgnore},
                        {"^Patch packages installed", filterStartIgnore},
                        {nullptr, filterPrint}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  filterText("shown\nPatch packages installed:\n  SUNWfoo\n\n  SUNWbar\nnext\n", table);
  FilterRule errorRows[] = {{"^open", filterStartIgnore}, {nullptr, filterError}};
  filterText("open\nerror text\n", errorRows);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\nnext\n");
  EXPECT_EQ(errors, "") << "print and error actions write nothing while a stretch is open";
}

TEST_F(FilterTest, EveryPassStartsWithTheStretchClosed) {
  FilterRule table[] = {{"^open", filterStartIgnore}, {nullptr, filterPrint}};
  testing::internal::CaptureStdout();
  filterText("open\nhidden\n", table);
  filterText("shown\n", table);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

TEST_F(FilterTest, IgnoreRowsDropLinesWhateverTheStretch) {
  FilterRule table[] = {{"^drop", filterIgnore}, {nullptr, filterError}};
  testing::internal::CaptureStderr();
  filterText("drop me\nkeep\n", table);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "keep\n");
}

TEST_F(FilterTest, PatternIsCompiledOnFirstUseOnlyAndKept) {
  FilterRule table[] = {{".", record}, {"(unbalanced", record}, {nullptr, record}};
  filterText("x\ny\n", table);
  ASSERT_NE(table[0].compiled, nullptr);
  EXPECT_EQ(table[1].compiled, nullptr) << "no line reached the faulty row";
  const sysv::CompiledPattern* first = table[0].compiled;
  filterText("z\n", table);
  EXPECT_EQ(table[0].compiled, first);
}

TEST_F(FilterTest, BadPatternEndsTheProcessWhenALineReachesIt) {
  FilterRule table[] = {{"^x", filterIgnore}, {"(unbalanced", filterIgnore}, {nullptr, filterIgnore}};
  EXPECT_EXIT(filterText("x\nother\n", table), testing::ExitedWithCode(127),
              "^Bad filter \"\\(unbalanced\"\n$");
}

TEST_F(FilterTest, EmptyInputCallsNoAction) {
  FilterRule table[] = {{"^$", record}, {nullptr, record}};
  filterText("", table);
  EXPECT_TRUE(seen.empty());
}

TEST_F(FilterTest, PieceOf999BytesIsFollowedByItsEmptyRest) {
  FilterRule table[] = {{"^$", record}, {nullptr, recordAndPass}};
  filterText(std::string(999, 'a') + "\n", table);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].line, std::string(999, 'a'));
  EXPECT_EQ(seen[1].line, "") << "the newline arrives as an empty line that \"^$\" sees";
}

}  // namespace

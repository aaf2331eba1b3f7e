/*
 * Feeds text through a pipe to removal::detectCancel and checks the flag it sets, the message it
 * writes and the input it leaves unread. inputOf fills the pipe and closes its write end, the
 * detector reads from the other end, and rest collects what remains. Flag and patch name are
 * globals in the removal namespace that outlast a test, so each test sets both before the call and
 * clears the flag afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "commands/remove_internal.h"

namespace {

// A pipe holding the whole text, its write end closed: the read end.
int inputOf(const std::string& text) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // Nothing reads yet, so the text must fit in the pipe's buffer or this write would block.
  EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  return fds[0];
}

// Reads until read returns 0, which it can do only because inputOf has closed the write end.
std::string rest(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(got));
  return out;
}

struct CancelCase {
  const char* name;
  std::string input;
  bool cancels;
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelDetector : public testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override {
    removal::cancelRequested = 0;
    removal::updateInProgress = "123456-01";
  }
  void TearDown() override {
    removal::cancelRequested = 0;
    removal::updateInProgress = nullptr;
  }
};

TEST_P(CancelDetector, ActsOnlyOnTheExactLeadingText) {
  const int fd = inputOf(GetParam().input);
  testing::internal::CaptureStderr();
  removal::detectCancel(fd);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(removal::cancelRequested != 0, GetParam().cancels);
  EXPECT_EQ(errors, GetParam().cancels ? "Cancel signal detected while processing patch 123456-01\n" : "");
  // Nothing after the cancel line is taken from the input.
  EXPECT_EQ(rest(fd), GetParam().input.ends_with("after\n") ? "after\n" : "");
  close(fd);
}

std::string caseName(const testing::TestParamInfo<CancelCase>& tested) { return tested.param.name; }

// The text counts only at the start of a piece, and a long line is read in pieces of 999
// characters. After 999 x's the cancel text opens the second piece and is found; after 998 its "f"
// still falls into the first piece, the second starts with "ixwise", and nothing matches. What
// follows the text on its line does not matter, nor does a missing newline, but case and a leading
// blank do.
INSTANTIATE_TEST_SUITE_P(
    Lines, CancelDetector,
    testing::Values(CancelCase{"Exact", "fixwise.internal.cancel=true\nafter\n", true},
                    CancelCase{"AfterOtherLines", "hello\n\nfixwise.internal.cancel=true\nafter\n", true},
                    CancelCase{"TrailingText", "fixwise.internal.cancel=trueish and more\nafter\n", true},
                    CancelCase{"NoNewlineAtEnd", "fixwise.internal.cancel=true", true},
                    CancelCase{"LeadingBlank", " fixwise.internal.cancel=true\n", false},
                    CancelCase{"OtherCase", "FIXWISE.INTERNAL.CANCEL=TRUE\nfixwise.internal.cancel=True\n", false},
                    CancelCase{"False", "fixwise.internal.cancel=false\n", false},
                    CancelCase{"Truncated", "fixwise.internal.cancel=tru\n", false},
                    CancelCase{"SecondPieceOfLongLine", std::string(999, 'x') + "fixwise.internal.cancel=true\nafter\n",
                               true},
                    CancelCase{"InsideLongLine", std::string(998, 'x') + "fixwise.internal.cancel=true\n", false}),
    caseName);

}  // namespace

namespace {

// With no update begun the name is null, and the message has to say "(none)" instead.
TEST(CancelDetectorBeforeFirstUpdate, NamesNone) {
  removal::cancelRequested = 0;
  removal::updateInProgress = nullptr;
  const int fd = inputOf("fixwise.internal.cancel=true\n");
  testing::internal::CaptureStderr();
  removal::detectCancel(fd);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cancel signal detected while processing patch (none)\n");
  EXPECT_EQ(removal::cancelRequested, 1);
  // This test does not use the fixture, so it resets the flag itself.
  removal::cancelRequested = 0;
  close(fd);
}

}  // namespace

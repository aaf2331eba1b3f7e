/*
 * Runs service lines through the filter tables and checks which are shown, on which stream and in
 * what words. filterThrough sends the input through a pipe into filterStream with one table and
 * returns both captured streams. In these cases analyzeFilter and downloadFilter either show a
 * line unchanged on standard output or drop it, while analyzeErrFilter writes to standard error
 * and can put another text in a line's place.
 */
#include "commands/service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// What a table makes of the service's lines: standard output, standard error.
struct Filtered {
  std::string out;
  std::string err;
};

Filtered filterThrough(const FilterRule* table, const std::string& input) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Without this close the reader would never see the end of the input.
  close(fds[1]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  filterStream(fds[0], table);
  // Both streams are flushed so that buffered text is in the capture before it is read back.
  fflush(stdout);
  fflush(stderr);
  Filtered result;
  result.out = testing::internal::GetCapturedStdout();
  result.err = testing::internal::GetCapturedStderr();
  return result;
}

// A service line and what each standard-output table shows of it.
struct OutputCase {
  const char* line;
  bool shownByAnalyze;
  bool shownByDownloadAndUpdate;
};

class ServiceOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(ServiceOutput, IsShownOrDropped) {
  const OutputCase& c = GetParam();
  const std::string input = std::string(c.line) + "\n";
  // Each call builds its own pipe, as the first table's run uses up the input.
  const auto expect = [&](const FilterRule* table, bool shown) {
    const Filtered f = filterThrough(table, input);
    EXPECT_EQ(f.out, shown ? input : "");
    EXPECT_EQ(f.err, "");
  };
  expect(analyzeFilter, c.shownByAnalyze);
  expect(downloadFilter, c.shownByDownloadAndUpdate);
}

// The tables differ on dots: a line of nothing but dots is dropped by both, but "...done" and ".
// ." only by analyze, which goes by the leading dot. "x." is shown by both. Words count only at
// the start of a line, so a blank before "Assessing host" is enough to have it shown.
INSTANTIATE_TEST_SUITE_P(
    Tables, ServiceOutput,
    testing::Values(OutputCase{"", false, false},
                    OutputCase{"Assessing host", false, false},
                    OutputCase{" Assessing host", true, true},
                    OutputCase{".", false, false},
                    OutputCase{"......", false, false},
                    OutputCase{"..........", false, false},
                    OutputCase{"...done", false, true},
                    OutputCase{".. .", false, true},
                    OutputCase{". .", false, true},
                    OutputCase{"x.", true, true},
                    OutputCase{"Retrieved 3 files", false, false},
                    OutputCase{"Required: 123456-01", false, true},
                    OutputCase{"Downloading 123456-01", true, false},
                    OutputCase{"Analysis complete", true, true},
                    OutputCase{"StateMachine.start(): State machine failed.", true, true}));

// Dropped lines leave no gap, and the last line, which comes without a newline, is written with
// one.
TEST(ServiceOutput, KeepsOrderOfShownLines) {
  const Filtered f = filterThrough(downloadFilter, "one\n...\nAssessing\ntwo\n\nthree");
  EXPECT_EQ(f.out, "one\ntwo\nthree\n");
}

// A standard-error line of analyze and what the program writes instead.
struct ErrorCase {
  // The input gets its newline in the test, whereas the expected text must carry its own.
  const char* line;
  const char* shown;
};

class AnalyzeErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(AnalyzeErrors, ReplaceStateMachineFailure) {
  const Filtered f = filterThrough(analyzeErrFilter, std::string(GetParam().line) + "\n");
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.err, GetParam().shown);
}

// Other text may stand before and after the failure message, and the whole line is replaced. The
// message itself must match exactly: a "-" or "X" for the dot, missing parentheses or a missing
// final period leave the line as it was. An empty line is kept here, though the standard-output
// tables drop it.
INSTANTIATE_TEST_SUITE_P(
    Table, AnalyzeErrors,
    testing::Values(
        ErrorCase{"StateMachine.start(): State machine failed.", "Connection to server failed.\n"},
        ErrorCase{"ERROR StateMachine.start(): State machine failed. (timeout)", "Connection to server failed.\n"},
        ErrorCase{"ERROR [main] StateMachine.start(): State machine failed. (retry later)",
                  "Connection to server failed.\n"},
        ErrorCase{"StateMachine-start(): State machine failed.", "StateMachine-start(): State machine failed.\n"},
        ErrorCase{"StateMachine.start: State machine failed.", "StateMachine.start: State machine failed.\n"},
        ErrorCase{"StateMachineXstart(): State machine failed.", "StateMachineXstart(): State machine failed.\n"},
        ErrorCase{"StateMachine.start(): State machine failed", "StateMachine.start(): State machine failed\n"},
        ErrorCase{"", "\n"},
        ErrorCase{"Assessing host", "Assessing host\n"}));

}  // namespace

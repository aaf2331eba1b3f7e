#include "remote/outcome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "remote/line_buffer.h"

namespace {

using Kind = remote::Outcome::Kind;

int exited(int code) { return code << 8; }

TEST(RemoteOutcome, StatusSaysWhetherTheSystemWasReached) {
  EXPECT_EQ(remote::finishedOutcome("a", exited(0), false).kind, Kind::Succeeded);
  EXPECT_EQ(remote::finishedOutcome("a", exited(1), false).kind, Kind::Failed);
  EXPECT_EQ(remote::finishedOutcome("a", exited(255), false).kind, Kind::Unreachable);
  EXPECT_EQ(remote::finishedOutcome("a", exited(255), true).kind, Kind::Interrupted);
  EXPECT_EQ(remote::finishedOutcome("a", exited(0), true).kind, Kind::Succeeded);
  const remote::Outcome killed = remote::finishedOutcome("a", SIGKILL, false);
  EXPECT_EQ(killed.kind, Kind::Failed);
  EXPECT_EQ(killed.status, 128 + SIGKILL);
}

TEST(RemoteOutcome, SummaryCountsAndNamesEverySystemThatDidNotSucceed) {
  const std::vector<remote::Outcome> outcomes = {
      {"alpha", Kind::Succeeded, 0}, {"beta", Kind::Unreachable, 255}, {"gamma", Kind::Failed, 1},
      {"delta", Kind::Interrupted, 255}, {"epsilon", Kind::NotStarted, 0}, {"zeta", Kind::Succeeded, 0}};
  EXPECT_EQ(remote::summaryText("add", outcomes),
            "mendor add on 6 systems: 2 succeeded, 1 failed, 1 could not be reached, 1 did not finish, "
            "1 did not start.\n"
            "  gamma: failed (status 1)\n"
            "  beta: could not be reached (status 255)\n"
            "  delta: did not finish: interrupted (status 255)\n"
            "  epsilon: did not start: interrupted\n");
  EXPECT_EQ(remote::summaryText("list", {{"a", Kind::Succeeded, 0}, {"b", Kind::Succeeded, 0}}),
            "mendor list on 2 systems: 2 succeeded.\n");
}

TEST(RemoteOutcome, OneSystemGivesItsOwnStatusSeveralGiveZeroOrOne) {
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Unreachable, 255}}), 255);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Failed, 126}}), 126);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::NotStarted, 0}}), 1);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Succeeded, 0}, {"b", Kind::Succeeded, 0}}), 0);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Succeeded, 0}, {"b", Kind::Failed, 126}}), 1);
}

std::vector<std::string> linesOf(const std::vector<std::string>& pieces) {
  remote::LineBuffer buffer;
  std::vector<std::string> lines;
  const auto sink = [&](std::string_view line) { lines.emplace_back(line); };
  for (const std::string& piece : pieces) buffer.feed(piece, sink);
  buffer.finish(sink);
  return lines;
}

TEST(RemoteLineBuffer, GivesWholeLinesWhateverThePieces) {
  EXPECT_EQ(linesOf({"on", "e\ntw", "o\n\nthr", "ee"}), (std::vector<std::string>{"one", "two", "", "three"}));
  EXPECT_EQ(linesOf({"\n"}), std::vector<std::string>{""});
  EXPECT_TRUE(linesOf({""}).empty());
}

TEST(RemoteLineBuffer, CutsALineLongerThanTheLimit) {
  const std::string longLine(remote::LineBuffer::kLongestLine + 3, 'x');
  const std::vector<std::string> lines = linesOf({longLine.substr(0, 10), longLine.substr(10) + "\nend\n"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), remote::LineBuffer::kLongestLine);
  EXPECT_EQ(lines[1], "xxx");
  EXPECT_EQ(lines[2], "end");
}

}  // namespace

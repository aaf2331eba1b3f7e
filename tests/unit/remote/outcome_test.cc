/*
 * Checks how the end of one system's process is judged and how the results of a run are told to
 * the user. finishedOutcome turns a raw wait status and the reason for stopping, if there was one,
 * into a kind and a status. The resulting outcomes feed summaryText, which words them for people,
 * and exitStatusOf, which reduces them to the client's own exit status.
 */
#include "remote/outcome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>


namespace {

using Kind = remote::Outcome::Kind;

// Builds a wait status as waitpid reports a normal exit, with the code in the second byte:
// exited(1) is 256. A bare signal number, such as SIGKILL below, is the status of a process ended
// by that signal.
int exited(int code) { return code << 8; }

TEST(RemoteOutcome, StatusSaysWhetherTheSystemWasReached) {
  using remote::Stop;
  EXPECT_EQ(remote::finishedOutcome("a", exited(0), Stop::none).kind, Kind::Succeeded);
  EXPECT_EQ(remote::finishedOutcome("a", exited(1), Stop::none).kind, Kind::Failed);
  EXPECT_EQ(remote::finishedOutcome("a", exited(255), Stop::none).kind, Kind::Unreachable);
  // The reason for stopping counts when the status is not zero: 255 here means interrupted, not
  // unreachable. A system that still exits with 0 has succeeded, even after an interrupt or a
  // time-out.
  EXPECT_EQ(remote::finishedOutcome("a", exited(255), Stop::interrupted).kind, Kind::Interrupted);
  EXPECT_EQ(remote::finishedOutcome("a", exited(130), Stop::interrupted).kind, Kind::Interrupted);
  EXPECT_EQ(remote::finishedOutcome("a", exited(0), Stop::interrupted).kind, Kind::Succeeded);
  EXPECT_EQ(remote::finishedOutcome("a", SIGKILL, Stop::timedOut).kind, Kind::TimedOut);
  EXPECT_EQ(remote::finishedOutcome("a", exited(0), Stop::timedOut).kind, Kind::Succeeded);
  const remote::Outcome killed = remote::finishedOutcome("a", SIGKILL, Stop::none);
  EXPECT_EQ(killed.kind, Kind::Failed);
  // A death by signal is given as a shell gives it: 128 + 9 = 137 for SIGKILL.
  EXPECT_EQ(killed.status, 128 + SIGKILL);
}

TEST(RemoteOutcome, SummaryCountsAndNamesEverySystemThatDidNotSucceed) {
  // The order is mixed on purpose of the check: the summary groups systems by kind, so gamma,
  // which failed, comes before beta, which was unreachable. An unknown status is put in words
  // instead of a number.
  const std::vector<remote::Outcome> outcomes = {
      {"alpha", Kind::Succeeded, 0}, {"beta", Kind::Unreachable, 255}, {"gamma", Kind::Failed, 1},
      {"delta", Kind::Interrupted, 130}, {"epsilon", Kind::NotStarted, 0}, {"zeta", Kind::Succeeded, 0},
      {"eta", Kind::TimedOut, 137, 10.4, 10}, {"theta", Kind::Interrupted, remote::kStatusUnknown}};
  EXPECT_EQ(remote::summaryText("add", outcomes),
            "mendor add on 8 systems: 2 succeeded, 1 failed, 1 could not be reached, 1 timed out, "
            "2 interrupted, 1 not started.\n"
            "  gamma: failed (status 1)\n"
            "  beta: could not be reached (status 255)\n"
            "  eta: timed out after 10 s\n"
            "  delta: interrupted (status 130)\n"
            "  theta: interrupted (may still be working)\n"
            "  epsilon: not started\n");
  // Kinds that no system ended with are left out of the first line.
  EXPECT_EQ(remote::summaryText("list", {{"a", Kind::Succeeded, 0}, {"b", Kind::Succeeded, 0}}),
            "mendor list on 2 systems: 2 succeeded.\n");
}

TEST(RemoteOutcome, OneSystemGivesItsOwnStatusSeveralGiveZeroOrOne) {
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Unreachable, 255}}), 255);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Failed, 126}}), 126);
  // The stored status is 0 here, and passing it on would report success for a system that never
  // ran.
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::NotStarted, 0}}), 1);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::TimedOut, 137}}), 1);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Interrupted, remote::kStatusUnknown}}), 1);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Interrupted, 130}}), 130);
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Succeeded, 0}, {"b", Kind::Succeeded, 0}}), 0);
  // With several systems the 126 is not passed on, since it would belong to just one of them.
  EXPECT_EQ(remote::exitStatusOf({{"a", Kind::Succeeded, 0}, {"b", Kind::Failed, 126}}), 1);
}

}  // namespace

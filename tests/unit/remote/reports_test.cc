/*
 * Checks the reports made from the outcomes of a finished run: gathered output grouped by content,
 * a plain list of the systems that did not succeed, and a JSON object for each system. One made-up
 * fleet serves all the tests. ReportFiles is used in two steps, open and then write, so that a
 * path that cannot be opened is known before there are results to lose.
 */
#include "remote/reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/read_file.h"

namespace {

using Kind = remote::Outcome::Kind;

// The quote in the last name shows which reports escape it: the JSON does, the plain list and the
// gathered text do not.
std::vector<remote::Outcome> fleet() {
  return {{"web01", Kind::Succeeded, 0, 1.25},     {"web02", Kind::Failed, 1, 0.5},
          {"web03", Kind::Succeeded, 0, 1.0},      {"db1", Kind::TimedOut, 137, 10.5, 10},
          {"web04", Kind::NotStarted},             {"mail\"x", Kind::Interrupted, remote::kStatusUnknown, 2.0}};
}

TEST(RemoteReports, EachDistinctOutputOnceUnderItsSystemsInTheOrderFirstSeen) {
  // Outputs match the fleet by position. Places 0, 2 and 5 hold the same text, so web01, web03 and
  // mail"x share one heading, with the first two folded into a range.
  const std::vector<std::string> outputs = {"same\n", "other\n", "same\n", "", "", "same\n"};
  EXPECT_EQ(remote::gatheredText(fleet(), outputs),
            "----------------\nweb[01,03],mail\"x (3)\n----------------\nsame\n"
            "----------------\nweb02 (1)\n----------------\nother\n");
  EXPECT_EQ(remote::gatheredText(fleet(), std::vector<std::string>(6)), "");
}

TEST(RemoteReports, TheFailedListNamesEverySystemThatDidNotSucceed) {
  // The names are one to a line and not folded, in the order of the run.
  EXPECT_EQ(remote::failedListText(fleet()), "web02\ndb1\nweb04\nmail\"x\n");
}

TEST(RemoteReports, ResultsAreOneJsonObjectALine) {
  // An unknown status becomes null, but the time is still given, as for mail"x. A system that
  // never started has null for both.
  EXPECT_EQ(remote::resultsText(fleet()),
            "{\"system\": \"web01\", \"outcome\": \"succeeded\", \"status\": 0, \"seconds\": 1.250}\n"
            "{\"system\": \"web02\", \"outcome\": \"failed\", \"status\": 1, \"seconds\": 0.500}\n"
            "{\"system\": \"web03\", \"outcome\": \"succeeded\", \"status\": 0, \"seconds\": 1.000}\n"
            "{\"system\": \"db1\", \"outcome\": \"timed out\", \"status\": 137, \"seconds\": 10.500}\n"
            "{\"system\": \"web04\", \"outcome\": \"not started\", \"status\": null, \"seconds\": null}\n"
            "{\"system\": \"mail\\\"x\", \"outcome\": \"interrupted\", \"status\": null, \"seconds\": 2.000}\n");
}

TEST(RemoteReports, FilesAreOpenedBeforeTheRunAndWrittenAfterIt) {
  const std::string dir = testing::TempDir();
  // The process id keeps test processes running side by side from writing to the same file.
  const std::string failed = dir + "/failed-" + std::to_string(getpid());
  remote::ReportFiles files;
  EXPECT_EQ(files.open({false, failed, dir + "/no/such/dir/results"}),
            dir + "/no/such/dir/results: No such file or directory");
  remote::ReportFiles good;
  ASSERT_EQ(good.open({false, failed, ""}), "");
  EXPECT_EQ(good.write(fleet()), "");
  FILE* written = fopen(failed.c_str(), "r");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(readAll(written), "web02\ndb1\nweb04\nmail\"x\n");
  unlink(failed.c_str());
}

}  // namespace

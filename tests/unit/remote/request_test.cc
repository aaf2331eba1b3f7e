/*
 * Checks how the client's command words become a request or a refusal. The subcommand comes first,
 * then connection options up to "--", then target words, and the rest is kept for the tool.
 * Parsing alone is tested: lists stay as typed, and expanding them or dropping repeats is left to
 * targetsOf. Refusals are tables of words and expected messages run through one test, which also
 * guards against a password being repeated in an error.
 */
#include "remote/request.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(RemoteRequest, ReadsConnectionOptionsTargetsAndToolWords) {
  // "alpha" is given twice and must come out twice. The leading dot of the domain is dropped, and
  // "mgmt:2222" is split at the colon, with the port kept as text. "-C" is no target word, so it
  // and what follows go to the tool untouched.
  const remote::ParsedRequest parsed = remote::parseRequest(
      {"add", "--trust", "-u", "ann", "--domain", ".corp.example", "-H", "mgmt:2222", "--", "-n", "alpha", "-n",
       "beta", "-n", "alpha", "-C", "a=b", "-i", "118800-04"});
  ASSERT_TRUE(parsed.request) << parsed.error;
  const remote::Request& r = *parsed.request;
  EXPECT_EQ(r.subcommand, "add");
  EXPECT_TRUE(r.trust);
  EXPECT_EQ(r.username, "ann");
  EXPECT_EQ(r.domain, "corp.example");
  ASSERT_TRUE(r.jump);
  EXPECT_EQ(r.jump->host, "mgmt");
  EXPECT_EQ(r.jump->port, "2222");
  EXPECT_EQ(r.names, (Words{"alpha", "beta", "alpha"}));
  EXPECT_EQ(r.toolArgs, (Words{"-C", "a=b", "-i", "118800-04"}));
}

TEST(RemoteRequest, ToolWordsBeginAtTheFirstWordThatIsNoTarget) {
  // "name" ends the targets, so the second "-n" belongs to the tool and "b" is not a system.
  const remote::ParsedRequest parsed = remote::parseRequest({"get", "--", "-n", "a", "name", "-n", "b"});
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->names, Words{"a"});
  EXPECT_EQ(parsed.request->toolArgs, (Words{"name", "-n", "b"}));
}

struct Refusal {
  Words words;
  std::string message;  // a part of it
};

class RemoteRequestRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RemoteRequestRefusal, SaysWhy) {
  const remote::ParsedRequest parsed = remote::parseRequest(GetParam().words);
  EXPECT_FALSE(parsed.request);
  EXPECT_NE(parsed.error.find(GetParam().message), std::string::npos) << parsed.error;
  // The password cases all use this one word as their secret, which lets a single check cover
  // them; a new case should use it too.
  EXPECT_EQ(parsed.error.find("s3cret"), std::string::npos) << "a password is never shown";
}

// The shared end of the messages for password options; each case puts the option's own name in
// front.
constexpr const char* kVisible = "a password on a command line is visible to every local user";

// In "--password=s3cret" the message must stop at the option's name, because the secret is part of
// the same word. "--" is never taken as a value, so "--username --" lacks one, whereas
// "-oProxyCommand=x" is taken as the value of -u and then refused as a login name. The ports tried
// are one with a letter in it and 0, just below the range.
INSTANTIATE_TEST_SUITE_P(
    Vectors, RemoteRequestRefusal,
    testing::Values(
        Refusal{{"list", "-p", "s3cret", "--", "-n", "a"}, std::string("Option -p refused: ") + kVisible},
        Refusal{{"list", "--password", "s3cret", "--", "-n", "a"}, std::string("Option --password refused: ") + kVisible},
        Refusal{{"list", "-l", "s3cret", "--", "-n", "a"}, std::string("Option -l refused: ") + kVisible},
        Refusal{{"list", "--rolepassword", "s3cret", "--"}, std::string("Option --rolepassword refused: ") + kVisible},
        Refusal{{"list", "--password=s3cret", "--"}, std::string("Option --password refused: ") + kVisible},
        Refusal{{"list", "-r", "admin", "--", "-n", "a"}, "Option -r refused: a role needs its password"},
        Refusal{{"list", "--rolename", "admin", "--"}, "Option --rolename refused"},
        Refusal{{"list", "-V", "--", "-n", "a"}, "Unknown option \"-V\"."},
        Refusal{{"list", "--username", "--", "-n", "a"}, "Option --username needs a value."},
        Refusal{{"list", "-u", "-oProxyCommand=x", "--", "-n", "a"}, "Option -u needs a login name"},
        Refusal{{"list", "-H", "mgmt:22x", "--"}, "a port from 1 to 65535, not \"mgmt:22x\""},
        Refusal{{"list", "-H", "mgmt:0", "--"}, "a port from 1 to 65535"},
        Refusal{{"list", "-H", "-oProxyCommand=x", "--"}, "ssh would read it as an option"},
        Refusal{{"list", "-n", "a"}, "no \"--\" after the connection options"},
        Refusal{{"frobnicate", "--", "-n", "a"}, "Unknown subcommand \"frobnicate\"."},
        Refusal{{}, "No subcommand given."}));

}  // namespace

namespace {

TEST(RemoteRequest, ReadsTheClientsOwnBoundsAndReports) {
  // "--exclude" adds to a list each time it is given, even with other options in between, and its
  // ranges are kept unexpanded.
  const remote::ParsedRequest parsed = remote::parseRequest(
      {"list", "--exclude", "web[03-04]", "--parallel", "64", "--timeout", "10", "--max-failed", "3", "--gather",
       "--failed", "/tmp/failed", "--results", "/tmp/results", "--exclude", "db1", "--", "-n", "web[01-09]"});
  ASSERT_TRUE(parsed.request) << parsed.error;
  const remote::Request& r = *parsed.request;
  EXPECT_EQ(r.excluded, (Words{"web[03-04]", "db1"}));
  EXPECT_EQ(std::make_tuple(r.limits.parallel, r.limits.timeoutSeconds, r.limits.maxFailed), std::make_tuple(64, 10, 3));
  EXPECT_TRUE(r.reports.gather);
  EXPECT_EQ(r.reports.failedFile, "/tmp/failed");
  EXPECT_EQ(r.reports.resultsFile, "/tmp/results");
}

// A second set of cases for the same test; its prefix must differ from "Vectors" so that the
// generated test names do not clash. 0 and 1025 lie just outside the range for --parallel. "-1" is
// read as the value of --timeout and refused as a number, not taken for another option, while "--"
// after --results again leaves that option without a value.
INSTANTIATE_TEST_SUITE_P(
    Bounds, RemoteRequestRefusal,
    testing::Values(
        Refusal{{"list", "--parallel", "0", "--"}, "Option --parallel needs a whole number from 1 to 1024, not \"0\"."},
        Refusal{{"list", "--parallel", "1025", "--"}, "from 1 to 1024"},
        Refusal{{"list", "--timeout", "1.5", "--"}, "Option --timeout needs a whole number from 1 to 604800"},
        Refusal{{"list", "--timeout", "-1", "--"}, "not \"-1\""},
        Refusal{{"list", "--max-failed", "", "--"}, "Option --max-failed needs a whole number"},
        Refusal{{"list", "--failed", "", "--"}, "Option --failed needs a file name."},
        Refusal{{"list", "--results", "--"}, "Option --results needs a value."}));

}  // namespace

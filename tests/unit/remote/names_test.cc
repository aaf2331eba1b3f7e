/*
 * Checks how system names are screened and how a request turns into the list of systems to run on.
 * refusalOfName judges a single name and answers with a message when it will not do. targetsOf
 * works on a whole request: it expands the lists, adds the domain, drops repeats and excluded
 * systems, and hands back either a list or an error. The small helper labels flattens that list to
 * strings, so that order, names and the use of a jump host are compared in one step.
 */
#include "remote/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RefusedName : public testing::TestWithParam<const char*> {};

// Any message satisfies this test; the exact wording is checked in the tests further down.
TEST_P(RefusedName, IsRefused) { EXPECT_NE(remote::refusalOfName(GetParam()), ""); }

// A hex escape takes in as many hex digits as follow it. "\x1b[2Jalpha" works because "[" ends the
// escape; a letter from a to f right after it would be swallowed.
INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         testing::Values("", "-oProxyCommand=touch /tmp/x", "-v", "alpha beta", "alpha\tbeta",
                                         "alpha\nbeta", "alpha\x7f", "\x1b[2Jalpha"));

TEST(RemoteNames, OrdinaryNamesAndAddressesPass) {
  // The semicolon in "a;b" passes, so acceptance does not mean that a name is free of characters
  // special to a shell.
  for (const char* name : {"alpha", "alpha-1.corp.example", "10.1.2.3", "user@alpha", "a;b"})
    EXPECT_EQ(remote::refusalOfName(name), "") << name;
}

TEST(RemoteNames, MessagesShowControlCharactersEscaped) {
  // The expected text holds a backslash, an x and two digits, so printing the message cannot send
  // the escape sequence to a terminal.
  EXPECT_EQ(remote::refusalOfName("\x1b[2J x"),
            "System name \"\\x1b[2J x\" refused: it holds a blank or a control character.");
}

std::vector<std::string> labels(const remote::Targets& targets) {
  std::vector<std::string> result;
  for (const remote::Target& t : targets.list) result.push_back(t.label + (t.viaJump ? " via jump" : ""));
  return result;
}

TEST(RemoteTargets, EachSystemOnceWithTheDomainOnNamesWithoutADot) {
  remote::Request request;
  // Repeats are found after the domain is added: "alpha" becomes "alpha.corp", which the third and
  // fourth names then repeat. "beta.other" has a dot already and stays as it is.
  request.names = {"alpha", "beta.other", "alpha", "alpha.corp"};
  request.domain = "corp";
  const remote::Targets targets = remote::targetsOf(request);
  EXPECT_EQ(targets.error, "");
  EXPECT_EQ(labels(targets), (std::vector<std::string>{"alpha.corp", "beta.other"}));
}

TEST(RemoteTargets, TheManagementHostRelaysOrIsTheTargetItself) {
  remote::Request request;
  // With no names the jump host is itself the target and is reached directly; once a name is
  // given, the same host turns into the relay.
  request.jump = remote::JumpHost{"mgmt", "2222"};
  remote::Targets alone = remote::targetsOf(request);
  ASSERT_EQ(alone.list.size(), 1u);
  EXPECT_EQ(alone.list[0].host, "mgmt");
  EXPECT_EQ(alone.list[0].port, "2222");
  EXPECT_FALSE(alone.list[0].viaJump);
  request.names = {"alpha"};
  EXPECT_EQ(labels(remote::targetsOf(request)), std::vector<std::string>{"alpha via jump"});
}

TEST(RemoteTargets, NoSystemOrARefusedOneIsAnError) {
  remote::Request request;
  EXPECT_EQ(remote::targetsOf(request).error, "No system to run on: name one with -n, -x mlist= or -H.");
  request.names = {"alpha", "-oProxyCommand=x"};
  const remote::Targets targets = remote::targetsOf(request);
  // One refused name empties the whole list: "alpha" is acceptable but is not returned either, so
  // a run cannot start on part of what was asked.
  EXPECT_TRUE(targets.list.empty());
  EXPECT_EQ(targets.error, "System name \"-oProxyCommand=x\" refused: ssh would read it as an option.");
}

}  // namespace

namespace {

TEST(RemoteTargets, RangesOnceInTheOrderFirstNamedLessTheExcluded) {
  remote::Request request;
  // Expanded, these are web01 to web04, db1, web02, mail, db1 and db2. The second web02 and db1
  // are repeats, and web03, web04 and mail are excluded. "mail.corp" matches "mail" because names
  // are compared with the domain added.
  request.names = {"web[01-04],db1", "web02,mail", "db[1-2]"};
  request.excluded = {"web[03-04]", "mail.corp"};
  request.domain = "corp";
  EXPECT_EQ(labels(remote::targetsOf(request)),
            (std::vector<std::string>{"web01.corp", "web02.corp", "db1.corp", "db2.corp"}));
}

TEST(RemoteTargets, AMalformedRangeOrARefusedNameInOneIsAnError) {
  remote::Request request;
  request.names = {"web[01-04"};
  EXPECT_EQ(remote::targetsOf(request).error, "System list \"web[01-04\" refused: a \"[\" is not closed.");
  request.names = {"alpha", "beta,-v"};
  EXPECT_EQ(remote::targetsOf(request).error, "System name \"-v\" refused: ssh would read it as an option.");
  request.names = {"alpha"};
  // Excluded lists go through the same range syntax, so a malformed one stops the request instead
  // of being ignored.
  request.excluded = {"x[1-"};
  EXPECT_EQ(remote::targetsOf(request).error, "System list \"x[1-\" refused: a \"[\" is not closed.");
}

TEST(RemoteTargets, ExcludingEverySystemLeavesNoneToRunOn) {
  remote::Request request;
  request.names = {"alpha"};
  request.excluded = {"alpha"};
  EXPECT_EQ(remote::targetsOf(request).error, "No system to run on: --exclude leaves out every system named.");
}

}  // namespace

/*
 * Compares the argument lists built for two external tools, word for word and in order, with lists
 * written out by hand. The service cases form a table that runs through one parameterized body,
 * while the reading of -C options into overrides and the words of the parameter tool have a test
 * each. Overrides link the first two parts: one test checks how they are read, the table how they
 * are written back. The assertions look at returned values alone, so no tool needs to be
 * installed.
 */
#include "commands/service.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "commands/parameter_tool.h"

namespace {

using Words = std::vector<std::string>;

// The words of the service for each request shape.
struct ServiceWordsCase {
  const char* name;
  ServiceRequest request;
  // Null when the request names no updates; the expected words then have no -p.
  const char* list;
  Words expected;
};

// A value with its own "=", no value, and an empty name with an empty value. The last two must
// stay apart: nullopt gives the word "noequals" without a "=", while "" and "" still give "=". The
// requests point to this object, so it has to live as long as the test run.
const ServiceOverrides kOverrides = {{"a", "1=2"}, {"noequals", std::nullopt}, {"", ""}};

class ServiceWords : public testing::TestWithParam<ServiceWordsCase> {};

TEST_P(ServiceWords, FollowTheFixedOrder) {
  EXPECT_EQ(serviceArguments(GetParam().request, GetParam().list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceWords,
    testing::Values(
        ServiceWordsCase{"analyzeAlone", {.operation = "-l"}, nullptr, {"fxwsvc", "-l"}},
        ServiceWordsCase{"analyzeEverything",
                    {.operation = "-l", .extendedMetadata = true, .overrides = &kOverrides},
                    "222222-02,111111-01",
                    {"fxwsvc", "-l", "-@", "-p", "222222-02,111111-01", "-C", "a=1=2", "-C", "noequals", "-C", "="}},
        ServiceWordsCase{"downloadAlone", {.operation = "-d"}, nullptr, {"fxwsvc", "-d"}},
        ServiceWordsCase{"downloadEverything",
                    {.operation = "-d", .downloadDir = "/var/spool/patch", .overrides = &kOverrides},
                    "123456-01",
                    {"fxwsvc", "-d", "-p", "123456-01", "-D", "/var/spool/patch", "-C", "a=1=2", "-C",
                     "noequals", "-C", "="}},
        ServiceWordsCase{"updateDirectoryOnly",
                    {.operation = "-i", .downloadDir = "/d"},
                    nullptr,
                    {"fxwsvc", "-i", "-D", "/d"}}),
    [](const testing::TestParamInfo<ServiceWordsCase>& param) { return std::string(param.param.name); });

// Split once, at the first "="; other options of the command are not taken.
TEST(ServiceOverrides, HoldNameAndValueOfEachOwnC) {
  Invocation invocation;
  invocation.ownOptions = {{'C', "a=1=2"}, {'d', "/d"}, {'C', "noequals"}, {'C', "=v"}};
  const ServiceOverrides overrides = serviceOverrideOptions(invocation);
  // ASSERT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(overrides.size(), 3u);
  EXPECT_EQ(overrides[0].name, "a");
  EXPECT_EQ(overrides[0].value, "1=2");
  EXPECT_EQ(overrides[1].name, "noequals");
  EXPECT_EQ(overrides[1].value, std::nullopt);
  EXPECT_EQ(overrides[2].name, "");
  EXPECT_EQ(overrides[2].value, "v");
}

TEST(ParameterToolWords, PairEachOperandWithTheFlag) {
  char a[] = "a=1", b[] = "b";
  char* operands[] = {a, b};
  EXPECT_EQ(parameterToolArguments('=', 2, operands), (Words{"fxwsetup", "-=", "a=1", "-=", "b"}));
  // The count governs, not the array: starting at the second operand with count 1 gives "b" alone,
  // and count 0 below leaves just the tool's name.
  EXPECT_EQ(parameterToolArguments('!', 1, operands + 1), (Words{"fxwsetup", "-!", "b"}));
  EXPECT_EQ(parameterToolArguments('@', 0, operands), Words{"fxwsetup"});
}

}  // namespace

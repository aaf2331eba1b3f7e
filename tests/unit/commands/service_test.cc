#include "commands/service.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "commands/parameter_tool.h"

namespace {

using Words = std::vector<std::string>;

// The words of the service for each request shape.
struct ArglistCase {
  const char* name;
  ServiceRequest request;
  const char* list;
  Words expected;
};

Arglist overrides() {
  Arglist overrides;
  appendOption(&overrides, 'C', "a=1");
  appendOption(&overrides, 'C', "noequals");
  return overrides;
}
const Arglist kOverrides = overrides();

class ServiceWords : public testing::TestWithParam<ArglistCase> {};

TEST_P(ServiceWords, FollowTheFixedOrder) {
  EXPECT_EQ(serviceArglist(GetParam().request, GetParam().list).words, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceWords,
    testing::Values(
        ArglistCase{"analyzeAlone", {.operation = "-l"}, nullptr, {"fxwsvc", "-l"}},
        ArglistCase{"analyzeEverything",
                    {.operation = "-l", .extendedMetadata = true, .overrides = &kOverrides},
                    "222222-02,111111-01",
                    {"fxwsvc", "-l", "-@", "-p", "222222-02,111111-01", "-C", "a=1", "-C", "noequals"}},
        ArglistCase{"downloadAlone", {.operation = "-d"}, nullptr, {"fxwsvc", "-d"}},
        ArglistCase{"downloadEverything",
                    {.operation = "-d", .downloadDir = "/var/spool/patch", .overrides = &kOverrides},
                    "123456-01",
                    {"fxwsvc", "-d", "-p", "123456-01", "-D", "/var/spool/patch", "-C", "a=1", "-C",
                     "noequals"}},
        ArglistCase{"updateDirectoryOnly",
                    {.operation = "-i", .downloadDir = "/d"},
                    nullptr,
                    {"fxwsvc", "-i", "-D", "/d"}}),
    [](const testing::TestParamInfo<ArglistCase>& param) { return std::string(param.param.name); });

TEST(ParameterToolWords, PairEachOperandWithTheFlag) {
  char a[] = "a=1", b[] = "b";
  char* operands[] = {a, b};
  EXPECT_EQ(parameterToolArglist('=', 2, operands).words, (Words{"fxwsetup", "-=", "a=1", "-=", "b"}));
  EXPECT_EQ(parameterToolArglist('!', 1, operands + 1).words, (Words{"fxwsetup", "-!", "b"}));
  EXPECT_EQ(parameterToolArglist('@', 0, operands).words, Words{"fxwsetup"});
}

}  // namespace

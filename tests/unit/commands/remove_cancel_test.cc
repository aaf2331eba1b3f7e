#include <gtest/gtest.h>

#include <string>

#include "commands/remove_internal.h"

namespace {

struct CancelCase {
  const char* name;
  std::string input;
  bool cancels;
};

class CancelDetector : public testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override {
    remove_cmd::cancelRequested = 0;
    remove_cmd::patchInProgress = "123456-01";
  }
  void TearDown() override {
    remove_cmd::cancelRequested = 0;
    remove_cmd::patchInProgress = nullptr;
  }
};

TEST_P(CancelDetector, ActsOnlyOnTheExactLeadingText) {
  std::string input = GetParam().input;
  FILE* stream = fmemopen(input.data(), input.size(), "r");
  testing::internal::CaptureStderr();
  remove_cmd::detectCancel(stream);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(remove_cmd::cancelRequested != 0, GetParam().cancels);
  EXPECT_EQ(errors, GetParam().cancels ? "Cancel signal detected while processing patch 123456-01\n" : "");
  if (GetParam().input.ends_with("after\n")) {
    // Nothing after the cancel line is read.
    char rest[16] = "";
    EXPECT_STREQ(fgets(rest, sizeof rest, stream), "after\n");
  }
  fclose(stream);
}

std::string caseName(const testing::TestParamInfo<CancelCase>& tested) { return tested.param.name; }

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
                               true}),
    caseName);

}  // namespace

namespace {

TEST(CancelDetectorBeforeFirstUpdate, NamesNone) {
  remove_cmd::cancelRequested = 0;
  remove_cmd::patchInProgress = nullptr;
  std::string input = "fixwise.internal.cancel=true\n";
  FILE* stream = fmemopen(input.data(), input.size(), "r");
  testing::internal::CaptureStderr();
  remove_cmd::detectCancel(stream);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cancel signal detected while processing patch (none)\n");
  EXPECT_EQ(remove_cmd::cancelRequested, 1);
  remove_cmd::cancelRequested = 0;
  fclose(stream);
}

}  // namespace

// IDs held in eight bytes: the common form gives its text back byte for byte,
// and every other form is left to be kept as text.
#include "updates/packed_id.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FormCase {
  const char* id;
  bool common;
  int revision;
};

class HeldId : public testing::TestWithParam<FormCase> {};

TEST_P(HeldId, IsCommonOnlyWhenItsTextComesBack) {
  const std::optional<PackedId> held = PackedId::common(GetParam().id);
  ASSERT_EQ(held.has_value(), GetParam().common);
  if (!held) return;
  char text[PackedId::kLongestCommon];
  EXPECT_EQ(std::string(text, held->write(text)), GetParam().id);
  EXPECT_EQ(held->revision(), GetParam().revision);
  EXPECT_TRUE(held->isCommon());
}

INSTANTIATE_TEST_SUITE_P(Forms, HeldId,
                         testing::Values(FormCase{"000000-0", true, 0}, FormCase{"999999-999999999", true, 999999999},
                                         FormCase{"123456-000000001", true, 1}, FormCase{"123456-01", true, 1},
                                         FormCase{"123456-1", true, 1}, FormCase{"123456-0000000001", false, 0},
                                         FormCase{"123456-", false, 0}, FormCase{"123456-1a", false, 0},
                                         FormCase{"123456--1", false, 0}, FormCase{"12345-01", false, 0},
                                         FormCase{"1234567-01", false, 0}, FormCase{"12345a-01", false, 0},
                                         FormCase{"123456_01", false, 0}, FormCase{"", false, 0},
                                         FormCase{"/23456-01", false, 0}, FormCase{":23456-01", false, 0}));

// Leading zeros are part of the text: the same revision written two ways is
// two IDs.
TEST(HeldId, LeadingZerosTellIdsApart) {
  EXPECT_FALSE(PackedId::common("123456-01") == PackedId::common("123456-1"));
  EXPECT_TRUE(PackedId::common("123456-01") == PackedId::common("123456-01"));
  EXPECT_EQ(PackedId::common("123456-01")->baseValue(), 123456u);
}

TEST(HeldId, OfAnotherFormIsItsPosition) {
  const PackedId other = PackedId::other(77);
  EXPECT_FALSE(other.isCommon());
  EXPECT_EQ(other.otherPosition(), 77u);
}

}  // namespace

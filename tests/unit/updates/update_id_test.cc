// Update IDs split into base and revision.
#include "updates/update_id.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  const char* id;
  const char* base;
  int revision;
};

class SplitId : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitId, SplitsAtTheFirstDash) {
  // The first argument names the file the ID came from and matters only for the error message.
  const UpdateResult<UpdateId> result = parseUpdateId("file", GetParam().id);
  ASSERT_TRUE(result.ok());
  const UpdateId& parsed = result.value();
  EXPECT_EQ(parsed.base, GetParam().base);
  EXPECT_EQ(parsed.revision, GetParam().revision);
}

// After the first dash the revision is read as strtol would: blanks are skipped, one sign is
// taken, and digits run up to the first other character. So "1- -7" gives -7, while "1-+-7" has a
// second sign where a digit is needed and gives 0. Values outside an int become its nearest limit.
// The lowest is written -2147483647 - 1 because 2147483648 itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(Ids, SplitId,
                         testing::Values(SplitCase{"123456-01", "123456", 1},
                                         SplitCase{"123456-12-34", "123456", 12},
                                         SplitCase{"123456-", "123456", 0},
                                         SplitCase{"123456-07abc", "123456", 7},
                                         SplitCase{"abc-x9", "abc", 0},
                                         SplitCase{"-5", "", 5},
                                         SplitCase{"1-99999999999", "1", 2147483647},
                                         SplitCase{"1--99999999999", "1", -2147483647 - 1},
                                         SplitCase{"1--2147483648", "1", -2147483647 - 1},
                                         SplitCase{"1--7", "1", -7},
                                         SplitCase{"1-+7", "1", 7},
                                         SplitCase{"1-\v\f 7", "1", 7},
                                         SplitCase{"1- -7", "1", -7},
                                         SplitCase{"1-+-7", "1", 0}));

// Runs the same table through the view, so the two ways of splitting cannot drift apart on these
// forms.
TEST_P(SplitId, ViewSplitsTheSameWay) {
  const UpdateIdView view = viewUpdateId(GetParam().id).value();
  EXPECT_EQ(view.text, GetParam().id);
  EXPECT_EQ(view.base(), GetParam().base);
  EXPECT_EQ(view.revision, GetParam().revision);
}

// A view is read up to its end, whatever text follows it.
TEST(SplitIdView, ReadsNothingBeyondTheView) {
  struct Cut {
    std::string_view text;
    size_t length;
    int revision;
  };
  // In each case the literal goes on in memory past the cut. "123456- 7" cut to 7 characters ends
  // at the dash and gives 0, not 7; "123456-12345" cut to 9 leaves "123456-12" and gives 12.
  for (const Cut& cut : {Cut{"123456- 7", 7, 0}, Cut{"123456-12345", 9, 12}, Cut{"123456-+ 9", 8, 0}}) {
    const UpdateIdView view = viewUpdateId(cut.text.substr(0, cut.length)).value();
    EXPECT_EQ(view.base(), "123456");
    EXPECT_EQ(view.revision, cut.revision) << view.text;
  }
}

TEST(SplitIdView, NoneWithoutADash) { EXPECT_FALSE(viewUpdateId("123456").has_value()); }

TEST(SplitId, IdWithoutDashIsMalformedMetadataOfItsFile) {
  const UpdateResult<UpdateId> parsed = parseUpdateId("/d/123456/pkginfo", "123456\x1b");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().status, 125);
  // The message starts with the file, and the escape byte, 27 or octal 33, appears as the four
  // visible characters \033, so it does not reach a terminal raw.
  EXPECT_EQ(parsed.error().message, "/d/123456/pkginfo: Bad update ID 123456\\033");
}

// A leading dash, a whole "." or "..", or a slash or control byte anywhere
// keeps an ID out of the operands of a root tool.
TEST(ToolOperandId, RefusesWhatAToolCouldTakeForAnOptionOrAPath) {
  // Dots are refused only when they are the whole ID, so "..." and "..x" pass. A dash is allowed
  // anywhere but in front, and bytes above 0x7f are not control bytes.
  for (const char* id : {"118700-01", "1.2-3", "...", "..x", "a-", "\xc3\xa9-01", "x~-y"})
    EXPECT_TRUE(isToolOperandId(id)) << id;
  for (const char* id : {"", ".", "..", "-rf", "--", "a/b", "/", "1\x1b]0;t\a", "a\x7f", "a\tb", "a\n"})
    EXPECT_FALSE(isToolOperandId(id)) << id;
  // The length is given because a view made from the bare literal would stop at the zero byte and
  // test only "a".
  EXPECT_FALSE(isToolOperandId(std::string_view("a\0b", 3)));
}

}  // namespace

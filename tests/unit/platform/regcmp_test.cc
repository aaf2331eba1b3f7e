#include "platform/regcmp.h"

#include <gtest/gtest.h>

namespace {

struct TranslationCase {
  const char* dialect;
  const char* extended;
  int resultGroup;
};

class Translate : public testing::TestWithParam<TranslationCase> {};

TEST_P(Translate, GivesExtendedPattern) {
  const auto translation = sysv::translate(GetParam().dialect);
  ASSERT_TRUE(translation.has_value());
  EXPECT_EQ(translation->extended, GetParam().extended);
  EXPECT_EQ(translation->resultGroup, GetParam().resultGroup);
}

INSTANTIATE_TEST_SUITE_P(
    Dialect, Translate,
    testing::Values(TranslationCase{"^$", "^$", 0},
                    TranslationCase{"^[ \t]*([0-9]{6}-[0-9]{2})$0.*", "^[ \t]*([0-9]{6}-[0-9]{2}).*", 1},
                    TranslationCase{"^[ \t]*([^ \t#]+)$0.*", "^[ \t]*([^ \t#]+).*", 1},
                    TranslationCase{"(a)(b)$0", "(a)(b)", 2},
                    TranslationCase{"((a)b)$0c", "((a)b)c", 1},
                    TranslationCase{"is it?", "is it\\?", 0},
                    TranslationCase{"a|b", "a\\|b", 0},
                    TranslationCase{"[?|]", "[?|]", 0},
                    TranslationCase{"[]a]x", "[]a]x", 0},
                    TranslationCase{"\\(x\\)\\.", "\\(x\\)\\.", 0},
                    TranslationCase{"a{1,3}b+c*", "a{1,3}b+c*", 0},
                    TranslationCase{"a$b", "a\\$b", 0},
                    TranslationCase{"a^b", "a\\^b", 0}));

TEST(Translate, RefusesMalformedPatterns) {
  for (const char* bad : {"(a", "a)", "[abc", "a\\"}) EXPECT_FALSE(sysv::translate(bad)) << bad;
}

TEST(Regex, ReturnsResultZero) {
  const sysv::CompiledPattern* pattern = sysv::regcmp("^[ \t]*([0-9]{6}-[0-9]{2})$0.*");
  ASSERT_NE(pattern, nullptr);
  char capture[sysv::kCaptureSize];
  ASSERT_TRUE(sysv::regex(*pattern, "\t\t123456-123 trailing", capture));
  EXPECT_STREQ(capture, "123456-12");
  EXPECT_FALSE(sysv::regex(*pattern, "12345-12", capture));
}

TEST(Regex, SearchesTheWholeLine) {
  const sysv::CompiledPattern* pattern = sysv::regcmp("install(ed)?");
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(sysv::regex(*pattern, "was installed? yes", nullptr));
  EXPECT_FALSE(sysv::regex(*pattern, "was installed", nullptr));
}

TEST(Regex, CapturesAtMost999Bytes) {
  const sysv::CompiledPattern* pattern = sysv::regcmp("^(.*)$0$");
  ASSERT_NE(pattern, nullptr);
  const std::string line(1500, 'x');
  char capture[sysv::kCaptureSize];
  ASSERT_TRUE(sysv::regex(*pattern, line.c_str(), capture));
  EXPECT_EQ(std::string(capture).size(), 999u);
}

}  // namespace

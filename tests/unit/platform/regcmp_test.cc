/*
 * Checks the translation of the System V regcmp dialect into extended regular expressions, and the
 * matching built on it. translate gives the extended pattern and the number of the group that the
 * dialect marks with "$0". regcmp turns a dialect pattern into a compiled one, and regex tries
 * that on a line and copies the marked group, called result 0, into the caller's buffer. The first
 * tests look at the translated text; the later tables look at behaviour, with a pattern, a line,
 * whether it matches and what is captured.
 */
#include "platform/regcmp.h"

#include <gtest/gtest.h>

namespace {

// resultGroup counts opening parentheses from 1; 0 means that the pattern returns no result.
struct TranslationCase {
  const char* dialect;
  const char* extended;
  int resultGroup;
};

class Translate : public testing::TestWithParam<TranslationCase> {};

TEST_P(Translate, GivesExtendedPattern) {
  const auto translation = sysv::translate(GetParam().dialect);
  // Must stop the test on failure, because the lines below read through the optional.
  ASSERT_TRUE(translation.has_value());
  EXPECT_EQ(translation->extended, GetParam().extended);
  EXPECT_EQ(translation->resultGroup, GetParam().resultGroup);
}

// The "$0" is removed and its group remembered: in "(a)(b)$0" it follows the second group, giving
// 2, but in "((a)b)$0c" it follows the outer group, which opens first, giving 1. "?" and "|" are
// ordinary characters in the dialect and get a backslash outside a set, as do "$" and "^" away
// from the ends. In "[^[.b]x" the "[" is written as "[.[.]", since "[." would otherwise open a
// collating element.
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
                    TranslationCase{"[a-z]{2}x{3,}(ab){1,255}", "[a-z]{2}x{3,}(ab){1,255}", 0},
                    TranslationCase{"[-a]b[a-][$^]$", "[-a]b[a-][$^]$", 0},
                    TranslationCase{"(x)$1(y)$0", "(x)(y)", 2},
                    TranslationCase{"a$b", "a\\$b", 0},
                    TranslationCase{"a^b", "a\\^b", 0},
                    TranslationCase{"[^[.b]x", "[^[.[.].b]x", 0}));

// Covers a group or set left open, a stray closing parenthesis, a backslash with nothing after it,
// and a repetition applied to another repetition. Each must give an empty optional.
TEST(Translate, RefusesMalformedPatterns) {
  for (const char* bad : {"(a", "a)", "[abc", "a\\", "a**", "a+*", "a{2}+", "(a)*{2}"})
    EXPECT_FALSE(sysv::translate(bad)) << bad;
}

// Found by the dialect fuzzer: "[." inside a set opened a collating element.
TEST(Regex, OpeningBracketInASetIsAMember) {
  // The first set excludes "[", "." and "b", and the second accepts ":" or "=". So "a:" matches,
  // while "[:" and ".=" already fail at their first character.
  const sysv::CompiledPattern* pattern = sysv::regcmp("^[^[.b][:=]$");
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(sysv::regex(*pattern, "a:", nullptr));
  EXPECT_FALSE(sysv::regex(*pattern, "[:", nullptr));
  EXPECT_FALSE(sysv::regex(*pattern, ".=", nullptr));
  // A set of "[" and ":" and nothing else. Read as an extended expression, "[:" would begin the
  // name of a character class.
  const sysv::CompiledPattern* members = sysv::regcmp("^[[:]+$");
  ASSERT_NE(members, nullptr);
  EXPECT_TRUE(sysv::regex(*members, "[::[", nullptr));
  EXPECT_FALSE(sysv::regex(*members, "a", nullptr));
}

TEST(Regex, ReturnsResultZero) {
  const sysv::CompiledPattern* pattern = sysv::regcmp("^[ \t]*([0-9]{6}-[0-9]{2})$0.*");
  ASSERT_NE(pattern, nullptr);
  char capture[sysv::kCaptureSize];
  // The two tabs are skipped, the group takes six digits, the dash and two digits, and ".*" takes
  // the remaining "3 trailing". The capture therefore ends at "123456-12", although a third digit
  // follows in the line.
  ASSERT_TRUE(sysv::regex(*pattern, "\t\t123456-123 trailing", capture));
  EXPECT_STREQ(capture, "123456-12");
  EXPECT_FALSE(sysv::regex(*pattern, "12345-12", capture));
}

TEST(Regex, SearchesTheWholeLine) {
  // The "?" is a literal question mark here, not a repetition, so the pattern needs the text
  // "installed?". It has no anchor and is found in the middle of the first line; the second line
  // lacks the question mark.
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
  // A result that is too long is cut and not refused: all 1500 characters match, and the first 999
  // are kept with a terminating null.
  ASSERT_TRUE(sysv::regex(*pattern, line.c_str(), capture));
  EXPECT_EQ(std::string(capture).size(), 999u);
}

}  // namespace

namespace {

// Every pattern of the program's filter tables and list files, with lines of
// the tools' output they must and must not match and the text of result 0.
struct TablePatternCase {
  const char* pattern;
  const char* line;
  bool matches;
  const char* result0;  // null: the pattern returns no result
};

class TablePattern : public testing::TestWithParam<TablePatternCase> {};

TEST_P(TablePattern, MatchesAsTheDialectDoes) {
  const sysv::CompiledPattern* pattern = sysv::regcmp(GetParam().pattern);
  ASSERT_NE(pattern, nullptr) << GetParam().pattern;
  // Starts with a known string, so that a result which regex failed to write shows up as
  // "untouched" in the failure message.
  char capture[sysv::kCaptureSize] = "untouched";
  EXPECT_EQ(sysv::regex(*pattern, GetParam().line, capture), GetParam().matches)
      << GetParam().pattern << " against " << GetParam().line;
  // The buffer is compared just where a match with a result is expected. What it holds after a
  // failed match, or for a pattern without "$0", is not checked here.
  if (GetParam().matches && GetParam().result0 != nullptr) {
    EXPECT_STREQ(capture, GetParam().result0);
  }
}

// "^$" takes the empty line but not a line with a single blank. "<[^>]*>" cannot run past the
// first ">", so "<a> <b>" fails: " was" would have to follow directly after "<a>".
INSTANTIATE_TEST_SUITE_P(
    LogTable, TablePattern,
    testing::Values(TablePatternCase{"^$", "", true, nullptr},
                    TablePatternCase{"^$", " ", false, nullptr},
                    TablePatternCase{"^This appears to be", "This appears to be an attempt", true, nullptr},
                    TablePatternCase{"^This appears to be", " This appears to be", false, nullptr},
                    TablePatternCase{"^Dryrun complete", "Dryrun complete.", true, nullptr},
                    TablePatternCase{"^Package not patched", "Package not patched:", true, nullptr},
                    TablePatternCase{"^Original package not installed", "Original package not installed.", true, nullptr},
                    TablePatternCase{"^No changes were made", "No changes were made to the system.", true, nullptr},
                    TablePatternCase{"^Installation of <[^>]*> was successful",
                                     "Installation of <123456-01> was successful.", true, nullptr},
                    TablePatternCase{"^Installation of <[^>]*> was successful",
                                     "Installation of <a> <b> was successful", false, nullptr}));

// "[-0-9]*" may match nothing, so "Patch  failed" with its two blanks is accepted, while the
// letter in "123456-0a" breaks the match. In the "^See" pattern the group has to end in "/log"
// right before " for details": "/tmp/logfile" has "file" in between, and "/a b/log" contains a
// blank, which "[^ ]*" cannot cross. The escaped parentheses of "(1M)" must be present in the
// line.
INSTANTIATE_TEST_SUITE_P(
    InstallerTable, TablePattern,
    testing::Values(TablePatternCase{"^[^ ]", "Patch packages", true, nullptr},
                    TablePatternCase{"^[^ ]", " ORVXfoo", false, nullptr},
                    TablePatternCase{"^[^ ]", "", false, nullptr},
                    TablePatternCase{"^Checking installed", "Checking installed patches...", true, nullptr},
                    TablePatternCase{"^Verifying sufficient", "Verifying sufficient filesystem capacity", true, nullptr},
                    TablePatternCase{"^Updinstall is terminating", "Updinstall is terminating.", true, nullptr},
                    TablePatternCase{"^Installing patch packages", "Installing patch packages...", true, nullptr},
                    TablePatternCase{"^Executing postpatch", "Executing postpatch script...", true, nullptr},
                    TablePatternCase{"^Executing prepatch", "Executing prepatch script...", true, nullptr},
                    TablePatternCase{"^Patch packages installed", "Patch packages installed:", true, nullptr},
                    TablePatternCase{"^Patch [-0-9]* failed", "Patch 123456-01 failed.", true, nullptr},
                    TablePatternCase{"^Patch [-0-9]* failed", "Patch  failed", true, nullptr},
                    TablePatternCase{"^Patch [-0-9]* failed", "Patch 123456-0a failed", false, nullptr},
                    TablePatternCase{"^Patch [-0-9]* has already", "Patch 123456-01 has already been applied.", true, nullptr},
                    TablePatternCase{"^See ([^ ]*/log)$0 for details",
                                     "See /var/log/updinstall/123456-01/log for details", true,
                                     "/var/log/updinstall/123456-01/log"},
                    TablePatternCase{"^See ([^ ]*/log)$0 for details", "See /tmp/logfile for details", false, nullptr},
                    TablePatternCase{"^See ([^ ]*/log)$0 for details", "See /a b/log for details", false, nullptr},
                    TablePatternCase{"^See updinstall\\(1M\\)", "See updinstall(1M) for more", true, nullptr},
                    TablePatternCase{"^See updinstall\\(1M\\)", "See updinstall1M", false, nullptr}));

// The last line stops after "has", so the closing " not" of the pattern is missing and the match
// fails.
INSTANTIATE_TEST_SUITE_P(
    RemoverTable, TablePattern,
    testing::Values(TablePatternCase{"^Backing out patch", "Backing out patch 123456-01...", true, nullptr},
                    TablePatternCase{"^Updremove is terminating", "Updremove is terminating.", true, nullptr},
                    TablePatternCase{"^Patch [-0-9]* has not", "Patch 123456-01 has not been applied", true, nullptr},
                    TablePatternCase{"^Patch [-0-9]* has not", "Patch 123456-01 has", false, nullptr}));

// "^\\.\\.*$" wants a line made of one or more dots, whereas "^\\." is content with a dot at the
// start and accepts ".x". The StateMachine pattern has no anchors and is found between "ERROR "
// and " (code 3)". Its escaped dot takes a real dot, so the "X" in the last line does not match.
INSTANTIATE_TEST_SUITE_P(
    ServiceTables, TablePattern,
    testing::Values(TablePatternCase{"^Assessing", "Assessing the system", true, nullptr},
                    TablePatternCase{"^\\.", "...", true, nullptr},
                    TablePatternCase{"^\\.", ".x", true, nullptr},
                    TablePatternCase{"^\\.", "x.", false, nullptr},
                    TablePatternCase{"^Retrieved", "Retrieved 3 updates", true, nullptr},
                    TablePatternCase{"^Required", "Required: 123456-01", true, nullptr},
                    TablePatternCase{"^Downloading", "Downloading 123456-01", true, nullptr},
                    TablePatternCase{"^\\.\\.*$", ".", true, nullptr},
                    TablePatternCase{"^\\.\\.*$", "......", true, nullptr},
                    TablePatternCase{"^\\.\\.*$", "...x", false, nullptr},
                    TablePatternCase{"^\\.\\.*$", "x...", false, nullptr},
                    TablePatternCase{"StateMachine\\.start\\(\\): State machine failed\\.",
                                     "ERROR StateMachine.start(): State machine failed. (code 3)", true, nullptr},
                    TablePatternCase{"StateMachine\\.start\\(\\): State machine failed\\.",
                                     "StateMachineXstart(): State machine failed.", false, nullptr}));

// The anchor and the fixed counts reject both seven and five digits before the dash, and a leading
// "#" is not skipped as blanks are. The host pattern ends a name at a blank, a tab or "#", so
// "host#comment" gives "host". It needs at least one such character, so a line of blanks fails.
INSTANTIATE_TEST_SUITE_P(
    ListFiles, TablePattern,
    testing::Values(TablePatternCase{"^[ \t]*([0-9]{6}-[0-9]{2})$0.*", "123456-01", true, "123456-01"},
                    TablePatternCase{"^[ \t]*([0-9]{6}-[0-9]{2})$0.*", " \t123456-01 # comment", true, "123456-01"},
                    TablePatternCase{"^[ \t]*([0-9]{6}-[0-9]{2})$0.*", "1234567-01", false, nullptr},
                    TablePatternCase{"^[ \t]*([0-9]{6}-[0-9]{2})$0.*", "12345-01", false, nullptr},
                    TablePatternCase{"^[ \t]*([0-9]{6}-[0-9]{2})$0.*", "# 123456-01", false, nullptr},
                    TablePatternCase{"^[ \t]*([^ \t#]+)$0.*", "  host-a.example.com # main", true, "host-a.example.com"},
                    TablePatternCase{"^[ \t]*([^ \t#]+)$0.*", "host#comment", true, "host"},
                    TablePatternCase{"^[ \t]*([^ \t#]+)$0.*", "# only a comment", false, nullptr},
                    TablePatternCase{"^[ \t]*([^ \t#]+)$0.*", " \t ", false, nullptr}));

// "a|b" is no alternative, so it fails on "a" and needs the three characters in a row, as in
// "xa|by". A "]" placed first in a set and a "-" placed first after "^" are members. For
// "((a+)b)$0c" the search in "xaabc" starts matching at the first "a", and result 0 is the outer
// group "aab", without the "c".
INSTANTIATE_TEST_SUITE_P(
    DialectElements, TablePattern,
    testing::Values(TablePatternCase{"^a{2,3}$", "aaa", true, nullptr},
                    TablePatternCase{"^a{2,3}$", "aaaa", false, nullptr},
                    TablePatternCase{"^(ab){2}$", "abab", true, nullptr},
                    TablePatternCase{"^x{2,}$", "x", false, nullptr},
                    TablePatternCase{"is it?", "is it?", true, nullptr},
                    TablePatternCase{"is it?", "is i", false, nullptr},
                    TablePatternCase{"a|b", "a", false, nullptr},
                    TablePatternCase{"a|b", "xa|by", true, nullptr},
                    TablePatternCase{"[]x]", "]", true, nullptr},
                    TablePatternCase{"^[^-a]+$", "bcd", true, nullptr},
                    TablePatternCase{"^[^-a]+$", "b-d", false, nullptr},
                    TablePatternCase{"a$b", "a$b", true, nullptr},
                    TablePatternCase{"x^", "x^", true, nullptr},
                    TablePatternCase{"((a+)b)$0c", "xaabc", true, "aab"}));

TEST(Translate, EscapedOrdinaryCharacterStandsForItself) {
  // Extended expressions would read these as a back-reference or word
  // classes; in the dialect the backslash only makes the character literal.
  for (const auto& [dialect, line] : {std::pair{"a\\1", "a1"}, std::pair{"\\w", "w"}, std::pair{"\\bx", "bx"}}) {
    const sysv::CompiledPattern* pattern = sysv::regcmp(dialect);
    ASSERT_NE(pattern, nullptr) << dialect;
    EXPECT_TRUE(sysv::regex(*pattern, line, nullptr)) << dialect;
  }
  // The backslash is dropped before "1" and "t", which need none, and kept before the dot, which
  // would otherwise match any character.
  EXPECT_EQ(sysv::translate("a\\1\\t\\.")->extended, "a1t\\.");
}

}  // namespace

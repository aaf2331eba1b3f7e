/*
 * Checks two ways of escaping text for a terminal. The strict one writes control and non-ASCII
 * bytes as three octal digits and doubles backslashes; the one for messages changes control
 * characters only, so UTF-8 text stays readable.
 */
#include "runtime/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, ControlsAndNonAsciiBytesAreEscapedPrintableAsciiKept) {
  EXPECT_EQ(escapedForTerminal("123456-01"), "123456-01");
  EXPECT_EQ(escapedForTerminal("\x1b]0;t\x07"), "\\033]0;t\\007");
  EXPECT_EQ(escapedForTerminal("a\\b\tc\r\n\x7f"), "a\\\\b\\011c\\015\\012\\177");
  // The literal is split because the 2 would otherwise be read as part of the hex escape.
  EXPECT_EQ(escapedForTerminal("\xc2\x9b" "2J"), "\\302\\2332J");
  EXPECT_EQ(escapedForTerminal(std::string_view("a\0b", 3)), "a\\000b");
}

// Text already in the string is not escaped again: its newline stays a newline.
TEST(TerminalText, AppendedAfterWhatIsThere) {
  std::string shown = "1\n";
  appendEscapedForTerminal(&shown, "\x1b" "2-01\\");
  appendEscapedForTerminal(&shown, "");
  appendEscapedForTerminal(&shown, "3-01");
  EXPECT_EQ(shown, "1\n\\0332-01\\\\3-01");
}

TEST(TerminalText, InMessagesOnlyControlCharactersAreEscaped) {
  EXPECT_EQ(controlCharactersEscaped("caf\xc3\xa9 a\\b\x1b]0;t\x07\r\x7f"), "caf\xc3\xa9 a\\b\\033]0;t\\007\\015\\177");
}

}  // namespace

// How one row's pattern is matched against a line. A pattern that is a plain
// text, anchored or not, is decided by comparing bytes; "^" and one set by a
// byte table; any other by the regular expression, which runs only when the
// plain texts that every match holds, in their order, are in the line.
#pragma once

#include <regex.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class RowMatcher {
 public:
  // Null when the pattern does not compile.
  static std::unique_ptr<RowMatcher> forPattern(const char* pattern);
  ~RowMatcher();
  RowMatcher(const RowMatcher&) = delete;
  RowMatcher& operator=(const RowMatcher&) = delete;

  // Whether the line (its length given) matches; on a match with a result-0
  // group, copies the group's text into capture (kCaptureSize bytes).
  bool matches(const char* line, size_t length, char* capture) const;

  // False when no line whose first byte is this one (0 for the empty line)
  // can match.
  bool mayStartWith(unsigned char byte) const;

 private:
  enum class Kind { Literal, FirstByte, Expression };
  RowMatcher() = default;
  bool holdsItsTexts(const char* line, size_t length) const;

  Kind kind_ = Kind::Expression;
  std::string text_;  // Literal: the text; Expression: what a match begins with
  std::vector<std::string> laterTexts_;  // Expression: what every match holds after text_, in order
  bool atStart_ = false;
  bool atEnd_ = false;
  std::array<bool, 256> firstBytes_{};
  bool compiled_ = false;  // Expression: regex_ holds the compiled pattern
  regex_t regex_{};
  int resultGroup_ = 0;    // subexpression that returns result 0; 0 when there is none
};

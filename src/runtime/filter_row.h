// How one row's pattern is matched against a line. A pattern that is a plain
// text, anchored or not, is decided by comparing bytes; "^" and one set by a
// byte table; any other by the regular expression, which runs only when the
// plain texts that every match holds, in their order, are in the line.
#pragma once

#include <regex.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // group, copies the group's text into capture (kCaptureSize bytes). The
  // rows most lines meet are decided here, without a call.
  bool matches(const char* line, size_t length, char* capture) const {
    if (kind_ == Kind::FirstByte) return length > 0 && firstBytes_[static_cast<unsigned char>(line[0])];
    if (kind_ == Kind::Literal && atStart_ && !atEnd_) return text_.startsAt(line, length);
    return matchesOtherwise(line, length, capture);
  }

  // False when no line whose first byte is this one (0 for the empty line)
  // can match.
  bool mayStartWith(unsigned char byte) const;

 private:
  enum class Kind { Literal, FirstByte, Expression };
  // A plain text that a line must hold, found by looking for one of its
  // bytes: the last that is not a blank, blanks being the commonest.
  // Its first eight bytes are also held as a word, so that a line that does
  // not begin with it is most often told by one comparison.
  struct Needle {
    Needle() = default;
    explicit Needle(std::string wanted);
    const char* findIn(const char* from, const char* end) const;
    bool startsAt(const char* line, size_t length) const {
      if (length < text.size()) return false;
      if (length < sizeof head) return memcmp(line, text.data(), text.size()) == 0;
      uint64_t word;
      memcpy(&word, line, sizeof word);
      if ((word & headMask) != head) return false;
      return text.size() <= sizeof head || memcmp(line + sizeof head, text.data() + sizeof head, text.size() - sizeof head) == 0;
    }
    std::string text;
    size_t probe = 0;
    uint64_t head = 0;
    uint64_t headMask = 0;
  };
  RowMatcher() = default;
  bool matchesOtherwise(const char* line, size_t length, char* capture) const;
  bool holdsItsTexts(const char* line, size_t length) const;

  Kind kind_ = Kind::Expression;
  Needle text_;  // Literal: the text; Expression: what a match begins with
  std::vector<Needle> laterTexts_;  // Expression: what every match holds after text_, in order
  bool atStart_ = false;
  bool atEnd_ = false;
  std::array<bool, 256> firstBytes_{};
  bool compiled_ = false;  // Expression: regex_ holds the compiled pattern
  regex_t regex_{};
  int resultGroup_ = 0;    // subexpression that returns result 0; 0 when there is none
};

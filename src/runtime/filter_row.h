// How one row's pattern is matched against a line. A pattern that is a plain
// text, anchored or not, is decided by comparing bytes; "^" and one set by a
// byte table; any other by the regular expression, which runs only when the
// plain texts that every match holds, in their order, are in the line.
#pragma once

#include <regex.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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
    if (kind_ == Kind::SetRun) return text_.startsAt(line, length) && setRunMatchesAfterItsText(line, length);
    return matchesOtherwise(line, length, capture);
  }
  // The first eight bytes every matching line begins with, as a word, and
  // the mask of those that are known (0 when none is).
  uint64_t leadingWord() const { return atStart_ && kind_ != Kind::FirstByte ? text_.head : 0; }
  uint64_t leadingMask() const { return atStart_ && kind_ != Kind::FirstByte ? text_.headMask : 0; }

  // For a row whose pattern is "^" and a plain text: whether the line matches,
  // given that its first eight bytes agreed with leadingWord under
  // leadingMask (which then also tells that it holds at least eight bytes,
  // or the whole text when the text is shorter).
  bool restOfTextMatches(const char* line, size_t length) const {
    return text_.text.size() <= sizeof text_.head || (length >= text_.text.size() && text_.restStartsAt(line));
  }
  bool isPlainTextAtStart() const { return kind_ == Kind::Literal && atStart_ && !atEnd_; }
  // For a row "^text[set]*text" (or "+") whose leading text is no longer
  // than a word: whether the line matches, given that its first eight bytes
  // agreed with leadingWord under leadingMask.
  bool setRunMatchesAfterItsText(const char* line, size_t length) const {
    return setRunTailMatches(line, length, setRunEnd(line, length));
  }
  // Where the run of the set that begins after the leading text ends.
  size_t setRunEnd(const char* line, size_t length) const {
    size_t at = text_.text.size();
    while (at < length && firstBytes_[static_cast<unsigned char>(line[at])]) ++at;
    return at;
  }
  // Whether the run that ends at is long enough and the text after it follows.
  bool setRunTailMatches(const char* line, size_t length, size_t at) const {
    if (at - text_.text.size() < shortestRun_) return false;
    const Needle& tail = laterTexts_.front();
    const size_t rest = length - at;
    if (atEnd_) return rest == tail.text.size() && memcmp(line + at, tail.text.data(), rest) == 0;
    return tail.startsAt(line + at, rest);
  }
  bool isSetRunAfterAWord() const { return kind_ == Kind::SetRun && text_.text.size() <= sizeof text_.head; }
  // Whether both rows have a set's run after the same leading text: the
  // run ends at the same place in every line.
  bool hasTheRunOf(const RowMatcher& other) const {
    return kind_ == Kind::SetRun && other.kind_ == Kind::SetRun && text_.text == other.text_.text &&
           firstBytes_ == other.firstBytes_;
  }

  // False when no line whose first byte is this one (0 for the empty line)
  // can match.
  bool mayStartWith(unsigned char byte) const;
  // True when every line whose first byte is this one matches, with nothing
  // to capture: a row "^[...]" and a byte of its set.
  bool certainFor(unsigned char byte) const { return kind_ == Kind::FirstByte && byte != 0 && firstBytes_[byte]; }

 private:
  // SetRun: a plain text at the start, a run of one set's bytes ("*" or
  // "+") and a plain text that no byte of the set begins, which the run can
  // only be followed by; decided without the expression.
  enum class Kind { Literal, FirstByte, SetRun, Expression };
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
      return text.size() <= sizeof head || restStartsAt(line);
    }
    // The bytes after the first eight, a word at a time; the last word may
    // overlap the one before it. A text of up to three words is compared
    // in two words known beforehand, without a branch between them.
    bool restStartsAt(const char* line) const {
      if (text.size() <= kTwoWordsRest) {
        uint64_t first, second;
        memcpy(&first, line + restAt[0], sizeof first);
        memcpy(&second, line + restAt[1], sizeof second);
        return ((first ^ rest[0]) | (second ^ rest[1])) == 0;
      }
      for (size_t at = sizeof head; at < text.size(); at += sizeof head) {
        const size_t from = std::min(at, text.size() - sizeof head);
        uint64_t given, wanted;
        memcpy(&given, line + from, sizeof given);
        memcpy(&wanted, text.data() + from, sizeof wanted);
        if (given != wanted) return false;
      }
      return true;
    }
    static constexpr size_t kTwoWordsRest = 3 * sizeof(uint64_t);
    std::string text;
    size_t probe = 0;
    uint64_t head = 0;
    uint64_t headMask = 0;
    // A text of nine to 24 bytes: where its two words after the head stand
    // (the same place twice for one of up to 16), and those words.
    std::array<size_t, 2> restAt{};
    std::array<uint64_t, 2> rest{};
  };
  RowMatcher() = default;
  bool matchesOtherwise(const char* line, size_t length, char* capture) const;
  bool holdsItsTexts(const char* line, size_t length) const;
  bool takeSetRun(std::string_view pattern, size_t setAt);

  Kind kind_ = Kind::Expression;
  Needle text_;  // Literal: the text; Expression: what a match begins with
  std::vector<Needle> laterTexts_;  // Expression: what every match holds after text_, in order
  bool atStart_ = false;
  bool atEnd_ = false;
  std::array<bool, 256> firstBytes_{};  // FirstByte: the set; SetRun: the run's bytes
  size_t shortestRun_ = 0;               // SetRun: 0 for "*", 1 for "+"
  bool compiled_ = false;  // Expression: regex_ holds the compiled pattern
  regex_t regex_{};
  int resultGroup_ = 0;    // subexpression that returns result 0; 0 when there is none
};

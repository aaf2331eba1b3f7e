#include "runtime/filter_row.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regcmp.h"

namespace {

// What the pattern's leading plain characters tell: the text every match
// begins with (escapes resolved), the anchors, and whether that text is the
// whole pattern.
struct Head {
  std::string text;
  bool atStart = false;
  bool atEnd = false;
  bool wholePattern = false;
  size_t end = 0;  // where the first character that is not plain text begins
};

bool isQuantifier(char c) { return c == '*' || c == '+' || c == '{'; }
bool isOperator(char c) { return strchr(".[]()*+{}", c) != nullptr; }

Head headOf(std::string_view pattern) {
  Head head;
  size_t pos = 0;
  if (!pattern.empty() && pattern[0] == '^') {
    head.atStart = true;
    pos = 1;
  }
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '$' && pos + 1 == pattern.size()) {
      head.atEnd = true;
      head.wholePattern = true;
      head.end = pattern.size();
      return head;
    }
    const bool escaped = c == '\\';
    if ((escaped && pos + 1 == pattern.size()) || (!escaped && isOperator(c))) break;
    const size_t next = pos + (escaped ? 2 : 1);
    if (next < pattern.size() && isQuantifier(pattern[next])) break;  // the character may be absent
    head.text += pattern[pos + (escaped ? 1 : 0)];
    pos = next;
  }
  head.end = pos;
  head.wholePattern = pos == pattern.size();
  return head;
}

// Where the set that begins at pos ends (one past its "]"), or npos.
size_t afterSet(std::string_view pattern, size_t pos) {
  size_t close = pos + 1;
  if (close < pattern.size() && pattern[close] == '^') ++close;
  if (close < pattern.size() && pattern[close] == ']') ++close;
  close = pattern.find(']', close);
  return close == std::string_view::npos ? close : close + 1;
}

// Where the group that begins at pos ends, its "$n" included, or npos.
size_t afterGroup(std::string_view pattern, size_t pos) {
  int depth = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '\\') {
      pos += 2;
    } else if (c == '[') {
      pos = afterSet(pattern, pos);
      if (pos == std::string_view::npos) return pos;
    } else {
      ++pos;
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) {
        if (pos + 1 < pattern.size() && pattern[pos] == '$' && isdigit(static_cast<unsigned char>(pattern[pos + 1])))
          pos += 2;
        return pos;
      }
    }
  }
  return std::string_view::npos;
}

// The plain texts outside groups, sets and repeated characters that follow
// the head: every match holds them in this order. Empty when the pattern is
// not understood.
std::vector<std::string> laterTextsOf(std::string_view pattern, size_t pos) {
  std::vector<std::string> texts;
  std::string run;
  const auto cut = [&] {
    if (!run.empty()) texts.push_back(run);
    run.clear();
  };
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '$' && pos + 1 == pattern.size()) break;
    if (c == '(' || c == '[' || c == '.' || c == '*' || c == '+' || c == '{') {
      cut();
      if (c == '(') pos = afterGroup(pattern, pos);
      else if (c == '[') pos = afterSet(pattern, pos);
      else if (c == '{') pos = pattern.find('}', pos);
      else ++pos;
      if (pos == std::string_view::npos) return {};
      if (c == '{') ++pos;
      continue;
    }
    if (c == ')' || c == ']' || c == '}' || (c == '\\' && pos + 1 == pattern.size())) return {};
    const bool escaped = c == '\\';
    const size_t next = pos + (escaped ? 2 : 1);
    if (next < pattern.size() && (pattern[next] == '*' || pattern[next] == '{')) {
      cut();  // the character may be absent
      pos = next;
      continue;
    }
    run += pattern[pos + (escaped ? 1 : 0)];
    pos = next;
    if (next < pattern.size() && pattern[next] == '+') cut();  // repeats of it may follow
  }
  cut();
  return texts;
}

// "^" followed by one set and nothing else.
bool isFirstByteSet(std::string_view pattern, const Head& head) {
  if (!head.atStart || !head.text.empty() || head.end != 1 || pattern.size() < 3 || pattern[1] != '[') return false;
  size_t close = 2;
  if (close < pattern.size() && pattern[close] == '^') ++close;
  if (close < pattern.size() && pattern[close] == ']') ++close;
  close = pattern.find(']', close);
  return close == pattern.size() - 1;
}

}  // namespace

RowMatcher::Needle::Needle(std::string wanted) : text(std::move(wanted)) {
  const size_t blank = text.find_last_not_of(' ');
  probe = blank == std::string::npos ? 0 : blank;
  const size_t held = std::min(text.size(), sizeof head);
  const unsigned char all[sizeof head] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  memcpy(&head, text.data(), held);
  memcpy(&headMask, all, held);
  if (text.size() <= sizeof head || text.size() > kTwoWordsRest) return;
  restAt = {std::min(sizeof head, text.size() - sizeof head), text.size() - sizeof head};
  for (size_t word = 0; word < rest.size(); ++word) memcpy(&rest[word], text.data() + restAt[word], sizeof rest[word]);
}

// Where the text first stands in [from, end), or null. Lines are short and
// the texts a few bytes: one byte of the text is looked for and the rest
// compared, which costs less than setting up a general search.
const char* RowMatcher::Needle::findIn(const char* from, const char* end) const {
  const size_t size = text.size();
  if (static_cast<size_t>(end - from) < size) return nullptr;
  if (size == 0) return from;
  const char* next = from + probe;
  const char* const last = end - (size - probe);  // where the byte may stand at the latest
  while (next <= last) {
    const auto* hit = static_cast<const char*>(memchr(next, text[probe], static_cast<size_t>(last - next) + 1));
    if (hit == nullptr) return nullptr;
    if (memcmp(hit - probe, text.data(), size) == 0) return hit - probe;
    next = hit + 1;
  }
  return nullptr;
}

namespace {

void copyResult(const regmatch_t& group, const char* line, char* capture) {
  size_t length = 0;
  if (group.rm_so >= 0) {
    length = std::min(static_cast<size_t>(group.rm_eo - group.rm_so), sysv::kCaptureSize - 1);
    memcpy(capture, line + group.rm_so, length);
  }
  capture[length] = '\0';
}

}  // namespace

std::unique_ptr<RowMatcher> RowMatcher::forPattern(const char* pattern) {
  const Head head = headOf(pattern);
  std::unique_ptr<RowMatcher> row(new RowMatcher);
  row->text_ = Needle(head.text);
  row->atStart_ = head.atStart;
  row->atEnd_ = head.atEnd;
  if (head.wholePattern) {
    row->kind_ = Kind::Literal;
    return row;
  }
  const std::optional<sysv::Translation> translation = sysv::translate(pattern);
  if (!translation || regcomp(&row->regex_, translation->extended.c_str(), REG_EXTENDED) != 0) return nullptr;
  row->compiled_ = true;
  row->resultGroup_ = translation->resultGroup;
  for (std::string& text : laterTextsOf(pattern, head.end)) row->laterTexts_.emplace_back(std::move(text));
  if (head.atStart && row->takeSetRun(pattern, head.end)) {
    row->kind_ = Kind::SetRun;
  } else if (isFirstByteSet(pattern, head)) {
    // The set's members, as the expression itself decides them.
    for (int byte = 1; byte < 256; ++byte) {
      const char one[2] = {static_cast<char>(byte), '\0'};
      row->firstBytes_[byte] = regexec(&row->regex_, one, 0, nullptr, 0) == 0;
    }
    row->kind_ = Kind::FirstByte;
  }
  return row;
}

// The set that begins at setAt, when "*" or "+" follows it and then only a
// plain text whose first byte is not in the set: the run the set matches is
// then always the longest, and the text must stand right after it.
bool RowMatcher::takeSetRun(std::string_view pattern, size_t setAt) {
  if (setAt >= pattern.size() || pattern[setAt] != '[') return false;
  const size_t close = afterSet(pattern, setAt);
  if (close == std::string_view::npos || close >= pattern.size() || (pattern[close] != '*' && pattern[close] != '+'))
    return false;
  const std::string_view rest = pattern.substr(close + 1);
  if (rest.empty() || rest[0] == '^') return false;
  const Head tail = headOf(rest);
  if (!tail.wholePattern || tail.text.empty()) return false;
  // The set's members, as an expression of the set alone decides them.
  std::string alonePattern = "^";
  alonePattern.append(pattern.substr(setAt, close - setAt)).push_back('$');
  const std::optional<sysv::Translation> set = sysv::translate(alonePattern);
  regex_t alone;
  if (!set || regcomp(&alone, set->extended.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  std::array<bool, 256> members{};
  for (int byte = 1; byte < 256; ++byte) {
    const char one[2] = {static_cast<char>(byte), '\0'};
    members[byte] = regexec(&alone, one, 0, nullptr, 0) == 0;
  }
  regfree(&alone);
  if (members[static_cast<unsigned char>(tail.text[0])]) return false;
  firstBytes_ = members;
  shortestRun_ = pattern[close] == '+' ? 1 : 0;
  laterTexts_.assign(1, Needle(tail.text));
  atEnd_ = tail.atEnd;
  return true;
}

RowMatcher::~RowMatcher() {
  if (compiled_) regfree(&regex_);
}

bool RowMatcher::holdsItsTexts(const char* line, size_t length) const {
  const char* const end = line + length;
  const char* from = line;
  if (atStart_) {
    if (!text_.startsAt(line, length)) return false;
  } else {
    from = text_.findIn(line, end);
    if (from == nullptr) return false;
  }
  from += text_.text.size();
  for (const Needle& later : laterTexts_) {
    from = later.findIn(from, end);
    if (from == nullptr) return false;
    from += later.text.size();
  }
  return true;
}

bool RowMatcher::mayStartWith(unsigned char byte) const {
  if (kind_ == Kind::FirstByte) return byte != 0 && firstBytes_[byte];
  if (!atStart_) return true;
  if (!text_.text.empty()) return byte == static_cast<unsigned char>(text_.text[0]);
  return kind_ != Kind::Literal || !atEnd_ || byte == 0;
}

bool RowMatcher::matchesOtherwise(const char* line, size_t length, char* capture) const {
  const std::string& text = text_.text;
  if (kind_ == Kind::Literal) {
    if (atStart_ && atEnd_) return length == text.size() && text_.startsAt(line, length);
    if (atEnd_) return length >= text.size() && memcmp(line + length - text.size(), text.data(), text.size()) == 0;
    return text_.findIn(line, line + length) != nullptr;
  }
  if (!holdsItsTexts(line, length)) return false;
  // Without a result group the expression runs without subexpressions.
  const size_t wanted = resultGroup_ > 0 ? static_cast<size_t>(resultGroup_) + 1 : 0;
  std::array<regmatch_t, 10> fixed{};
  std::vector<regmatch_t> large(wanted > fixed.size() ? wanted : 0);
  regmatch_t* groups = large.empty() ? fixed.data() : large.data();
  if (regexec(&regex_, line, wanted, groups, 0) != 0) return false;
  if (wanted > 0) copyResult(groups[resultGroup_], line, capture);
  return true;
}

#include "runtime/filter_row.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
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

bool startsWith(const char* line, size_t length, const std::string& text) {
  return length >= text.size() && memcmp(line, text.data(), text.size()) == 0;
}

bool contains(const char* line, size_t length, const std::string& text) {
  return memmem(line, length, text.data(), text.size()) != nullptr;
}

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
  row->text_ = head.text;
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
  row->laterTexts_ = laterTextsOf(pattern, head.end);
  if (isFirstByteSet(pattern, head)) {
    // The set's members, as the expression itself decides them.
    for (int byte = 1; byte < 256; ++byte) {
      const char one[2] = {static_cast<char>(byte), '\0'};
      row->firstBytes_[byte] = regexec(&row->regex_, one, 0, nullptr, 0) == 0;
    }
    row->kind_ = Kind::FirstByte;
  }
  return row;
}

RowMatcher::~RowMatcher() {
  if (compiled_) regfree(&regex_);
}

bool RowMatcher::holdsItsTexts(const char* line, size_t length) const {
  const char* from = line;
  if (atStart_) {
    if (!startsWith(line, length, text_)) return false;
    from += text_.size();
  } else {
    from = static_cast<const char*>(memmem(line, length, text_.data(), text_.size()));
    if (from == nullptr) return false;
    from += text_.size();
  }
  for (const std::string& text : laterTexts_) {
    from = static_cast<const char*>(memmem(from, static_cast<size_t>(line + length - from), text.data(), text.size()));
    if (from == nullptr) return false;
    from += text.size();
  }
  return true;
}

bool RowMatcher::mayStartWith(unsigned char byte) const {
  if (kind_ == Kind::FirstByte) return byte != 0 && firstBytes_[byte];
  if (!atStart_) return true;
  if (!text_.empty()) return byte == static_cast<unsigned char>(text_[0]);
  return kind_ != Kind::Literal || !atEnd_ || byte == 0;
}

bool RowMatcher::matches(const char* line, size_t length, char* capture) const {
  switch (kind_) {
    case Kind::Literal:
      if (atStart_ && atEnd_) return length == text_.size() && startsWith(line, length, text_);
      if (atStart_) return startsWith(line, length, text_);
      if (atEnd_) return length >= text_.size() && memcmp(line + length - text_.size(), text_.data(), text_.size()) == 0;
      return contains(line, length, text_);
    case Kind::FirstByte:
      return length > 0 && firstBytes_[static_cast<unsigned char>(line[0])];
    case Kind::Expression:
      break;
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

#include "runtime/filter_row.h"

#include <algorithm>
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
  if (atStart_ ? !startsWith(line, length, text_) : !contains(line, length, text_)) return false;
  // Without a result group the expression runs without subexpressions.
  const size_t wanted = resultGroup_ > 0 ? static_cast<size_t>(resultGroup_) + 1 : 0;
  std::array<regmatch_t, 10> fixed{};
  std::vector<regmatch_t> large(wanted > fixed.size() ? wanted : 0);
  regmatch_t* groups = large.empty() ? fixed.data() : large.data();
  if (regexec(&regex_, line, wanted, groups, 0) != 0) return false;
  if (wanted > 0) copyResult(groups[resultGroup_], line, capture);
  return true;
}

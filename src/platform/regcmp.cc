#include "platform/regcmp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

namespace sysv {
namespace {

constexpr const char* kExtendedSpecials = ".[]\\()*+?{}|^$";

class Translator {
 public:
  explicit Translator(std::string_view pattern) : in_(pattern) {}

  std::optional<Translation> run() {
    while (pos_ < in_.size()) {
      if (!step()) return std::nullopt;
    }
    if (!openGroups_.empty()) return std::nullopt;
    return Translation{out_, resultGroup_};
  }

 private:
  // A quantifier repeats an element; one right after another is refused,
  // as the extended expression would multiply its copies of the element.
  bool step() {
    const char c = in_[pos_];
    const bool quantifier = c == '*' || c == '+' || c == '{';
    if (quantifier && afterQuantifier_) return false;
    afterQuantifier_ = c == '*' || c == '+' || c == '}';
    switch (c) {
      case '\\':
        return escaped();
      case '[':
        return bracket();
      case '(':
        openGroups_.push_back(++groupCount_);
        return emit(1);
      case ')':
        return closeGroup();
      case '?':
      case '|':
        out_ += '\\';
        return emit(1);
      case '^':
        if (pos_ != 0) out_ += '\\';
        return emit(1);
      case '$':
        if (pos_ + 1 != in_.size()) out_ += '\\';
        return emit(1);
      default:
        return emit(1);
    }
  }

  bool emit(size_t count) {
    out_.append(in_.substr(pos_, count));
    pos_ += count;
    return true;
  }

  // A backslash makes the next character stand for itself. Before a
  // character that is special in extended expressions the backslash stays;
  // before any other it goes, since "\1", "\w" or "\b" would otherwise
  // become a back-reference or a word match.
  bool escaped() {
    if (pos_ + 1 >= in_.size()) return false;
    const char next = in_[pos_ + 1];
    if (next != '\0' && strchr(kExtendedSpecials, next) != nullptr) return emit(2);
    ++pos_;
    return emit(1);
  }

  // A set is copied as it stands: "]" first (after an optional "^") is a
  // member, and nothing inside is special. Only "[" is written as the
  // collating element "[.[.]", since "[:", "[." and "[=" would open a class
  // in an extended expression.
  bool bracket() {
    size_t end = pos_ + 1;
    if (end < in_.size() && in_[end] == '^') ++end;
    if (end < in_.size() && in_[end] == ']') ++end;
    end = in_.find(']', end);
    if (end == std::string_view::npos) return false;
    out_ += '[';
    for (char c : in_.substr(pos_ + 1, end - pos_)) out_ += c == '[' ? std::string_view("[.[.]") : std::string_view(&c, 1);
    pos_ = end + 1;
    return true;
  }

  bool closeGroup() {
    if (openGroups_.empty()) return false;
    const int group = openGroups_.back();
    openGroups_.pop_back();
    emit(1);
    if (pos_ + 1 < in_.size() && in_[pos_] == '$' &&
        isdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
      if (in_[pos_ + 1] == '0') resultGroup_ = group;
      pos_ += 2;
    }
    return true;
  }

  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
  std::vector<int> openGroups_;
  int groupCount_ = 0;
  int resultGroup_ = 0;
  bool afterQuantifier_ = false;
};

}  // namespace

std::optional<Translation> translate(std::string_view pattern) {
  return Translator(pattern).run();
}

const CompiledPattern* regcmp(const char* pattern) {
  const std::optional<Translation> translation = translate(pattern);
  if (!translation) return nullptr;
  auto* compiled = new CompiledPattern{};
  if (regcomp(&compiled->regex, translation->extended.c_str(), REG_EXTENDED) != 0) {
    delete compiled;
    return nullptr;
  }
  compiled->resultGroup = translation->resultGroup;
  return compiled;
}

namespace {

void copyResult(const regmatch_t& group, const char* line, char* result0) {
  size_t length = 0;
  if (group.rm_so >= 0) {
    length = std::min(static_cast<size_t>(group.rm_eo - group.rm_so), kCaptureSize - 1);
    memcpy(result0, line + group.rm_so, length);
  }
  result0[length] = '\0';
}

}  // namespace

// Lines are matched without allocating, unless the result group lies beyond
// the first few subexpressions.
bool regex(const CompiledPattern& pattern, const char* line, char* result0) {
  constexpr size_t kFixedMatches = 10;
  const size_t needed = static_cast<size_t>(pattern.resultGroup) + 1;
  std::array<regmatch_t, kFixedMatches> fixed{};
  std::vector<regmatch_t> large;
  regmatch_t* matches = fixed.data();
  if (needed > kFixedMatches) {
    large.resize(needed);
    matches = large.data();
  }
  if (regexec(&pattern.regex, line, needed, matches, 0) != 0) return false;
  if (pattern.resultGroup > 0 && result0 != nullptr)
    copyResult(matches[pattern.resultGroup], line, result0);
  return true;
}

}  // namespace sysv

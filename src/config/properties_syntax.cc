#include "config/properties_syntax.h"

namespace {

std::string_view stripNL(std::string_view line) {
  const auto newline = line.find('\n');
  return newline == std::string_view::npos ? line : line.substr(0, newline);
}

std::string_view skipBlanks(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && propertiesIsSpace(text[start])) ++start;
  return text.substr(start);
}

std::string_view trimTrailing(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && propertiesIsSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

bool isSeparator(char c) { return c == ':' || c == '='; }

// Removes every backslash and keeps the character after it literally; a
// backslash at the very end is dropped.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      if (++i == text.size()) break;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

bool propertiesIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

PropertyLine propertiesParseLine(std::string_view line) {
  std::string_view rest = skipBlanks(stripNL(line));
  if (rest.empty() || rest.front() == '#') return {PropertyLine::Kind::Ignored, {}, {}};

  size_t keyEnd = 0;
  while (keyEnd < rest.size() && !propertiesIsSpace(rest[keyEnd]) && !isSeparator(rest[keyEnd]))
    ++keyEnd;
  const std::string_view key = rest.substr(0, keyEnd);

  rest = skipBlanks(rest.substr(keyEnd));
  if (rest.empty() || !isSeparator(rest.front())) return {PropertyLine::Kind::SyntaxError, {}, {}};

  const std::string_view value = trimTrailing(skipBlanks(rest.substr(1)));
  return {PropertyLine::Kind::Pair, unescape(key), unescape(value)};
}

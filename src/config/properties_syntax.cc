/*
 * Splits one line into key and value and writes a pair back as such a line. Parsing works on views
 * into the caller's text and copies only at the end, when unescape strips the backslashes. The
 * check for a storable pair formats it and parses the result, so a change to either side must keep
 * the two in step.
 */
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
      // Skipping to the next character keeps an escaped backslash: two in the text give one in the
      // result.
      if (++i == text.size()) break;
    }
    out.push_back(text[i]);
  }
  return out;
}

constexpr size_t kPieceSize = 999;  // a line piece, its newline included
constexpr std::string_view kOtherLineEnds[] = {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};

bool endsLinesSomewhere(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return true;
  for (std::string_view end : kOtherLineEnds)
    if (text.find(end) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string propertiesFormatLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  // Without this backslash the parser would skip the blank along with those after the separator.
  if (!value.empty() && propertiesIsSpace(value.front())) line += '\\';
  for (const char c : value) {
    if (c == '\\') line += '\\';
    line += c;
  }
  return line;
}

bool propertiesLineHolds(std::string_view key, std::string_view value) {
  if (key.empty() || endsLinesSomewhere(key) || endsLinesSomewhere(value)) return false;
  const std::string line = propertiesFormatLine(key, value);
  // The added 1 is the newline, so the line itself may have at most 998 bytes.
  if (line.size() + 1 > kPieceSize) return false;
  const PropertyLine read = propertiesParseLine(line);
  // Keys are written without escapes, so some come back changed: key "a=b" with value "c" reads as
  // "a" and "b=c".
  return read.kind == PropertyLine::Kind::Pair && read.key == key && read.value == value;
}

bool propertiesIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

PropertyLine propertiesParseLine(std::string_view line) {
  std::string_view rest = skipBlanks(stripNL(line));
  if (rest.empty() || rest.front() == '#') return {PropertyLine::Kind::Ignored, {}, {}};

  size_t keyEnd = 0;
  // A backslash does not shield a separator here; escapes are resolved only after the split.
  while (keyEnd < rest.size() && !propertiesIsSpace(rest[keyEnd]) && !isSeparator(rest[keyEnd]))
    ++keyEnd;
  const std::string_view key = rest.substr(0, keyEnd);

  rest = skipBlanks(rest.substr(keyEnd));
  if (rest.empty() || !isSeparator(rest.front())) return {PropertyLine::Kind::SyntaxError, {}, {}};

  // Trimming comes before unescaping, so a backslash cannot keep a trailing blank.
  const std::string_view value = trimTrailing(skipBlanks(rest.substr(1)));
  return {PropertyLine::Kind::Pair, unescape(key), unescape(value)};
}

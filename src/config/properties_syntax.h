// The line syntax of properties files, apart from reading and storing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct PropertyLine {
  enum class Kind { Ignored, Pair, SyntaxError };
  Kind kind;
  std::string key;
  std::string value;
};

// Whitespace of the C locale, whatever locale is set: bytes of 0x80 and above
// never count.
bool propertiesIsSpace(char c);

// Parses one line piece (a newline and what follows it are cut off).
PropertyLine propertiesParseLine(std::string_view line);

// The settings line that holds the pair: backslashes doubled, a leading blank
// of the value kept by a backslash.
std::string propertiesFormatLine(std::string_view key, std::string_view value);

// Whether the pair, written as one line, reads back as that same single line
// and pair, here and in readers that also end lines at a carriage return, a
// form feed, a vertical tab, the other C0 controls, U+0085, U+2028 or U+2029:
// no control character but tab, no trailing blank, at most one piece long.
bool propertiesLineHolds(std::string_view key, std::string_view value);

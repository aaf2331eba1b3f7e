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

// The System V regcmp/regex pattern dialect that every filter table and list
// file pattern is written in, provided by translation to POSIX extended
// regular expressions.
//
// The dialect: a pattern matches anywhere in the line; "^" first and "$" last
// anchor it; ".", "[...]", "[^...]", "*", "+", "{m}", "{m,}", "{m,u}" and
// "( ... )" as usual; "( ... )$n" also returns the group's text as result n;
// a backslash makes the next character literal; "?" and "|" are literal.
#pragma once

#include <regex.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sysv {

inline constexpr size_t kCaptureSize = 1000;  // result 0 holds at most 999 bytes

struct CompiledPattern {
  regex_t regex;
  int resultGroup;  // subexpression that returns result 0; 0 when there is none
};

struct Translation {
  std::string extended;  // the POSIX extended expression
  int resultGroup;       // as CompiledPattern::resultGroup
};

// Translates a dialect pattern; nullopt when the pattern is malformed.
std::optional<Translation> translate(std::string_view pattern);

// Compiles a dialect pattern; null when it does not compile. Compiled patterns
// live for the rest of the process.
const CompiledPattern* regcmp(const char* pattern);

// Searches the line. On a match with a result-0 group and a non-null buffer of
// kCaptureSize bytes, copies the group's text, terminated, into it.
bool regex(const CompiledPattern& pattern, const char* line, char* result0);

}  // namespace sysv

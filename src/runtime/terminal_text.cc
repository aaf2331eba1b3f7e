#include "runtime/terminal_text.h"

#include <cstdio>

namespace {

// A backslash is doubled only where every byte that is not plain ASCII is
// escaped: elsewhere the text's own bytes stay as they are.
std::string escaped(std::string_view text, bool highBytesToo) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\' && highBytesToo) {
      shown += "\\\\";
    } else if (byte >= 0x20 && byte != 0x7f && (byte < 0x7f || !highBytesToo)) {
      shown += c;
    } else {
      char octal[5];
      snprintf(octal, sizeof octal, "\\%03o", byte);
      shown += octal;
    }
  }
  return shown;
}

}  // namespace

std::string escapedForTerminal(std::string_view text) { return escaped(text, true); }

std::string controlCharactersEscaped(std::string_view text) { return escaped(text, false); }

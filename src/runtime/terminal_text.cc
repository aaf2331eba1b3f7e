#include "runtime/terminal_text.h"

#include <cstdio>

std::string escapedForTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      char octal[5];
      snprintf(octal, sizeof octal, "\\%03o", byte);
      shown += octal;
    }
  }
  return shown;
}

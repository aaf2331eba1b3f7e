#include "runtime/terminal_text.h"

#include <array>
#include <cstdio>

namespace {

// A backslash is doubled only where every byte that is not plain ASCII is
// escaped: elsewhere the text's own bytes stay as they are.
constexpr bool staysAsItIs(unsigned char byte, bool highBytesToo) {
  if (byte < 0x20 || byte == 0x7f) return false;
  return highBytesToo ? byte < 0x7f && byte != '\\' : true;
}

void appendEscapedByte(std::string* shown, unsigned char byte) {
  if (byte == '\\') {
    *shown += "\\\\";
    return;
  }
  char octal[5];
  snprintf(octal, sizeof octal, "\\%03o", byte);
  *shown += octal;
}

// Whether each byte stays as it is, looked up rather than worked out; the
// tables are the program's data, made by the compiler.
using StayingBytes = std::array<bool, 256>;

constexpr StayingBytes stayingBytes(bool highBytesToo) {
  StayingBytes stays{};
  for (size_t byte = 0; byte < stays.size(); ++byte) stays[byte] = staysAsItIs(static_cast<unsigned char>(byte), highBytesToo);
  return stays;
}

constexpr StayingBytes kStayingInMessages = stayingBytes(false);
constexpr StayingBytes kStayingEverywhereElse = stayingBytes(true);

// Each run of bytes that stay as they are is appended at once.
void appendEscaped(std::string* shown, std::string_view text, bool highBytesToo) {
  const StayingBytes& stays = highBytesToo ? kStayingEverywhereElse : kStayingInMessages;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && stays[static_cast<unsigned char>(text[end])]) ++end;
    shown->append(text.data() + at, end - at);
    if (end == text.size()) return;
    appendEscapedByte(shown, static_cast<unsigned char>(text[end]));
    at = end + 1;
  }
}

std::string escaped(std::string_view text, bool highBytesToo) {
  std::string shown;
  shown.reserve(text.size());
  appendEscaped(&shown, text, highBytesToo);
  return shown;
}

}  // namespace

std::string escapedForTerminal(std::string_view text) { return escaped(text, true); }

void appendEscapedForTerminal(std::string* shown, std::string_view text) { appendEscaped(shown, text, true); }

std::string controlCharactersEscaped(std::string_view text) { return escaped(text, false); }

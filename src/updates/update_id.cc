#include "updates/update_id.h"

#include <climits>
#include <cstdint>

#include "runtime/terminal_text.h"

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The revision after the dash, read as strtol reads it in the C locale
// (leading white space, a sign, digits; else 0), clamped to an int, and never
// past the end of text.
int revisionOf(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  constexpr uint64_t kBeyondInt = uint64_t{INT_MAX} + 2;
  uint64_t magnitude = 0;
  for (; at < text.size() && isDigit(text[at]); ++at)
    if (magnitude < kBeyondInt) magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
  if (negative) return magnitude > uint64_t{INT_MAX} ? INT_MIN : -static_cast<int>(magnitude);
  return magnitude > uint64_t{INT_MAX} ? INT_MAX : static_cast<int>(magnitude);
}

}  // namespace

UpdateResult<UpdateId> parseUpdateId(const char* source, const std::string& id) {
  const size_t dash = id.find('-');
  if (dash == std::string::npos)
    return updateError(kExitBadMetadata, tr("%s: Bad update ID %s"), source, escapedForTerminal(id).c_str());
  // The text as strtol saw it: up to the first NUL.
  const std::string_view revision = std::string_view(id.c_str() + dash + 1);
  return UpdateId{id, id.substr(0, dash), revisionOf(revision)};
}

std::optional<UpdateIdView> viewUpdateId(std::string_view id) {
  const size_t dash = id.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return UpdateIdView {id, static_cast<uint32_t>(dash), revisionOf(id.substr(dash + 1))};
}

bool isToolOperandId(std::string_view id) {
  if (id.empty() || id == "." || id == ".." || id[0] == '-') return false;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

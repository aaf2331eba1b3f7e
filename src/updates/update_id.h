// An update ID "base-revision", whole and as its two parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updates/update_error.h"

struct UpdateId {
  std::string text;  // as written
  std::string base;
  int revision = 0;
};

// The same split, as a view into text kept elsewhere; the base is the text
// up to the dash.
struct UpdateIdView {
  std::string_view text;
  uint32_t baseLength = 0;
  int revision = 0;

  std::string_view base() const { return text.substr(0, baseLength); }
};

// Splits at the first dash; the revision is read as leading digits (else 0).
// An ID without a dash is malformed metadata (status 125) of source, the
// file it came from.
UpdateResult<UpdateId> parseUpdateId(const char* source, const std::string& id);
// The same as a view, reading nothing beyond it; none for a text without a
// dash.
std::optional<UpdateIdView> viewUpdateId(std::string_view id);

// Whether a root tool can be given the ID as an operand without taking it for
// an option or a path of its own: not empty, "." or "..", without a "/" or a
// control character, and not beginning with "-".
bool isToolOperandId(std::string_view id);

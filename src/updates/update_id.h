// An update ID "base-revision" as its two parts.
#pragma once

#include <string>

struct UpdateId {
  std::string base;
  int revision = 0;
};

// Splits at the first dash; the revision is read as leading digits (else 0).
// An ID without a dash ends the process: with status 125 naming source (the
// file it came from), or 127 when source is null.
UpdateId parseUpdateId(const char* source, const std::string& id);

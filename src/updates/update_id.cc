#include "updates/update_id.h"

#include <climits>
#include <cstdlib>

#include "runtime/fatal.h"
#include "runtime/terminal_text.h"

namespace {

// The revision after the dash, read as atoi reads it (leading digits, else 0),
// without overflowing.
int revisionOf(const char* text) {
  const long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

UpdateId parseUpdateId(const char* source, const std::string& id) {
  const size_t dash = id.find('-');
  if (dash == std::string::npos) {
    const std::string shown = escapedForTerminal(id);
    if (source != nullptr) fatal(kExitBadMetadata, tr("%s: Bad update ID %s"), source, shown.c_str());
    fatal(kExitInternal, tr("Bad update ID \"%s\""), shown.c_str());
  }
  return {id.substr(0, dash), revisionOf(id.c_str() + dash + 1)};
}

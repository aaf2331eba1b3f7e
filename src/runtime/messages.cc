/*
 * Sets up gettext lookup and formats text into a string after measuring it.
 */
#include "runtime/messages.h"

#include <libintl.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>

#include "runtime/paths.h"

namespace {

constexpr const char* kTextDomain = "QELM_PATCH_LOCALMENDOR";

}  // namespace

// Patterns, character classes and the tools' output stay in the C locale.
void selectMessageCatalogue() {
  setlocale(LC_MESSAGES, "");
  bindtextdomain(kTextDomain, paths::kLocaleDir);
  textdomain(kTextDomain);
}

std::string formatted(const char* pattern, ...) {
  va_list args, measure;
  va_start(args, pattern);
  // Measuring uses up its argument list, so the writing pass needs one of its own.
  va_copy(measure, args);
  const int length = vsnprintf(nullptr, 0, pattern, measure);
  va_end(measure);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The extra byte is for the terminator, which falls on the string's own.
  vsnprintf(text.data(), text.size() + 1, pattern, args);
  va_end(args);
  return text;
}

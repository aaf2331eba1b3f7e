/*
 * Builds UpdateError values from a printf format or from a text and the current errno.
 */
#include "updates/update_error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/terminal_text.h"

UpdateError vupdateError(int status, const char* format, va_list args) {
  // Measuring uses up the list it is given, so it gets a copy and args stays usable for the
  // writing pass.
  va_list measure;
  va_copy(measure, args);
  const int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  vsnprintf(message.data(), message.size() + 1, format, args);
  // A zero byte written by %c ends the message there.
  message.resize(strlen(message.c_str()));
  return {status, std::move(message)};
}

UpdateError updateError(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  UpdateError error = vupdateError(status, format, args);
  va_end(args);
  return error;
}

UpdateError systemError(int status, const std::string& text) {
  // Fetched first, since the string work below may change errno.
  const char* reason = strerror(errno);
  // The text is a path, often one the caller named.
  return {status, text.empty() ? reason : escapedForTerminal(text) + ": " + reason};
}

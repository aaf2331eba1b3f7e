/*
 * Formats a time as UTC text, or as its plain number when conversion fails.
 */
#include "runtime/utc_date.h"

std::string utcDate(time_t when) {
  tm parts{};
  char text[64];
  if (gmtime_r(&when, &parts) == nullptr || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
    return std::to_string(when);
  return text;
}

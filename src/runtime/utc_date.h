// Dates as the record of changes and the lock's holder show them.
#pragma once

#include <ctime>
#include <string>

// "2026-12-21 06:17:40 UTC".
std::string utcDate(time_t when);

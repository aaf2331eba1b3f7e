// The client's own parameters, read from the local configuration files with
// the same lookup as mendor's: forwarded -C options are the remote mendor's.
#pragma once

#include <string_view>

namespace remote {

inline constexpr const char* kParallelismParameter = "mendkit.remote.parallelism";
inline constexpr const char* kTimeoutParameter = "mendkit.remote.timeout";
inline constexpr int kMostParallel = 1024;
inline constexpr int kMostSeconds = 7 * 24 * 3600;  // a week: longer is no bound at all

struct LocalSettings {
  int parallelism;     // how many systems are worked on at once
  int timeoutSeconds;  // how long each system's command may take; 0: no limit (unset)
};

// Ends the process with status 1 and a message when a setting is not a whole
// number from 1 to kMostParallel or kMostSeconds.
LocalSettings localSettings();

// A whole number from 1 to most, written in decimal digits only, or 0.
int wholeNumberFrom(std::string_view text, int most);

// The check of the parallelism for a value: the number, or 0 when it is refused.
int parallelismFrom(const char* value);

}  // namespace remote

// The client's own parameter, read from the local configuration files with
// the same lookup as mendor's: forwarded -C options are the remote mendor's.
#pragma once

namespace remote {

inline constexpr const char* kParallelismParameter = "mendkit.remote.parallelism";
inline constexpr int kMostParallel = 1024;

// How many systems are worked on at once; ends the process with status 1 and
// a message when the setting is not a whole number from 1 to kMostParallel.
int localParallelism();

// The same check for a value: the number, or 0 when it is refused.
int parallelismFrom(const char* value);

}  // namespace remote

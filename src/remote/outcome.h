// How the command ended on each system, the closing summary and the client's
// exit status.
#pragma once

#include <string>
#include <vector>

namespace remote {

inline constexpr int kSshCouldNotConnect = 255;  // ssh's own status for a failed connection
inline constexpr int kStatusUnknown = -1;        // given up on while it may still be working

struct Outcome {
  enum class Kind { Succeeded, Failed, Unreachable, TimedOut, Interrupted, NotStarted };
  std::string label;
  Kind kind = Kind::NotStarted;
  int status = 0;        // exit status; 128 + N for a program ended by signal N; or kStatusUnknown
  double seconds = -1;   // from its start to its end; negative when it never started
  int limitSeconds = 0;  // TimedOut: the time-out it ran past
};

// Why the client asked a system to stop, if it did.
enum class Stop { none, interrupted, timedOut };

// Kind of a finished connection from its wait status: a system asked to stop
// succeeded only when its command did.
Outcome finishedOutcome(const std::string& label, int waitStatus, Stop stop);

// "mendor add on 3 systems: 1 succeeded, 1 failed, 1 could not be reached."
// and a line for each system that did not succeed.
std::string summaryText(const std::string& subcommand, const std::vector<Outcome>& outcomes);

// The name of the kind in the summary and the results: "timed out".
const char* kindName(Outcome::Kind kind);

// One system: its status; several: 0 when every one succeeded, else 1.
int exitStatusOf(const std::vector<Outcome>& outcomes);

}  // namespace remote

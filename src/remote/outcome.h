// How the command ended on each system, the closing summary and the client's
// exit status.
#pragma once

#include <string>
#include <vector>

namespace remote {

inline constexpr int kSshCouldNotConnect = 255;  // ssh's own status for a failed connection

struct Outcome {
  enum class Kind { Succeeded, Failed, Unreachable, Interrupted, NotStarted };
  std::string label;
  Kind kind = Kind::NotStarted;
  int status = 0;  // exit status; 128 + N for a program ended by signal N
};

// Kind of a finished connection from its wait status.
Outcome finishedOutcome(const std::string& label, int waitStatus, bool interrupted);

// "mendor add on 3 systems: 1 succeeded, 1 failed, 1 could not be reached."
// and a line for each system that did not succeed.
std::string summaryText(const std::string& subcommand, const std::vector<Outcome>& outcomes);

// One system: its status; several: 0 when every one succeeded, else 1.
int exitStatusOf(const std::vector<Outcome>& outcomes);

}  // namespace remote

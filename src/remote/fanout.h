// Runs one ssh per system, at most a given number at once.
//
// With several systems each ssh runs in a process group of its own (the
// terminal's ^C reaches only the client) with a pipe as standard input that
// the client holds: closing it asks the mendor there to stop as on an
// interrupt of its own. Each line the systems write reaches the same stream
// prefixed "NAME: ", whole and with its control characters escaped, or is
// gathered. A single system shares the client's standard streams and group.
//
// The first SIGINT or SIGTERM starts no further system and asks every running
// one to stop, then waits for them; a second one gives up on them at once. A
// system past the time-out is asked to stop and, half a second later, its ssh
// is killed.
#pragma once

#include <string>
#include <vector>

#include "remote/outcome.h"

namespace remote {

struct Job {
  std::string label;
  std::vector<std::string> argv;  // element 0 included
};

struct RunOptions {
  int parallelism = 1;
  int timeoutSeconds = 0;  // 0: none
  int maxFailed = 0;       // no system starts once this many failed, timed out or were not reached; 0: no bound
  bool gather = false;     // hold each system's output instead of streaming it
  bool progress = false;   // keep a status line on standard error (a terminal)
};

struct GatheredOutput {
  std::string out;  // escaped, each line ending in a newline
  std::string err;
};

struct RunResult {
  std::vector<Outcome> outcomes;          // one per job, in the order of the jobs
  std::vector<GatheredOutput> gathered;   // with gather: one per job
};

RunResult runJobs(const char* program, const std::vector<Job>& jobs, const RunOptions& options);

}  // namespace remote

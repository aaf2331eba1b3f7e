// Runs one ssh per system, at most a given number at once. With several
// systems each line they write reaches the same stream prefixed "NAME: ",
// whole, and none reads standard input; a single system shares the client's
// standard streams. SIGINT or SIGTERM ends every running connection and
// starts no more.
#pragma once

#include <string>
#include <vector>

#include "remote/outcome.h"

namespace remote {

struct Job {
  std::string label;
  std::vector<std::string> argv;  // element 0 included
};

std::vector<Outcome> runJobs(const char* program, const std::vector<Job>& jobs, int parallelism);

}  // namespace remote

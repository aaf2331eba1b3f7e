// Runs of sibling tools that need the privileged identity, and the result
// that every tool-running subcommand reports.
#pragma once

#include "config/auth.h"
#include "runtime/util.h"

// Takes the privileged identity back for the run and gives it up for good
// afterwards, so that nothing later in the process can raise it again.
// Returns what the run returned.
template <typename Run>
int runWithSuperPowers(Run run) {
  authAssumeSuperPowers();
  const int status = run();
  authDropPermanently();
  return status;
}

// Any failure of the tool, including a death by signal, is a failure of the
// subcommand; the tool's own exit code is not passed on.
inline int toolResult(int waitStatus) { return waitStatus == 0 ? kExitSuccess : kExitFailure; }

// The result that every tool-running subcommand reports, and the run of the
// subcommands that run a single tool.
#pragma once

#include "runtime/child.h"
#include "runtime/fatal.h"

// Runs the subcommand's one tool with the identity the run names, then gives
// the way back to the privileged identity up for good: nothing later in the
// process needs it. A run out of the caller's reach keeps root as its real
// identity to its end instead: as the caller's alone it could be stopped or
// killed before its record is written, and while it holds the host's lock.
inline int runOnlyTool(const ToolRun& run) {
  const int status = runTool(run);
  if (!outOfCallersReach()) dropPrivilegeForGood();
  return status;
}

// Any failure of the tool, including a death by signal, is a failure of the
// subcommand; the tool's own exit code is not passed on.
inline int toolResult(int waitStatus) { return waitStatus == 0 ? kExitSuccess : kExitFailure; }

// The result that every tool-running subcommand reports, and the run of the
// subcommands that run a single tool.
#pragma once

#include "runtime/child.h"
#include "runtime/fatal.h"

// Runs the subcommand's one tool with the identity the run names, then gives
// the way back to the privileged identity up for good: nothing later in the
// process needs it.
inline int runOnlyTool(const ToolRun& run) {
  const int status = runTool(run);
  dropPrivilegeForGood();
  return status;
}

// Any failure of the tool, including a death by signal, is a failure of the
// subcommand; the tool's own exit code is not passed on.
inline int toolResult(int waitStatus) { return waitStatus == 0 ? kExitSuccess : kExitFailure; }

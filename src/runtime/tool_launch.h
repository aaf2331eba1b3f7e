// The tool process's side of the child runner. Everything it needs is made
// before the fork; between fork and exec it makes system calls only, in one
// visible order: signals, process group and working directory for a
// privileged tool; standard streams; descriptors; file-creation mask;
// identity; the system's resource limits and nice value for a privileged
// tool; then the program.
#pragma once

#include <vector>

#include "runtime/child_env.h"
#include "runtime/identity.h"

struct ToolRun;

struct ToolLaunch {
  const char* path = nullptr;
  std::vector<char*> argv;       // null-terminated, into the run's words
  ChildEnvironment fixed;        // a privileged tool's environment
  char* const* envp = nullptr;   // fixed.pointers, or the caller's environment
  ChildCredentials credentials;
  int input = -1;                // each becomes the standard stream when not -1
  int output = -1;
  int error = -1;
};

// Before the fork: the argument vector, the environment and the credentials.
// Ends the process (1) when the privileged identity cannot be looked up.
ToolLaunch prepareLaunch(const ToolRun& run);

// Takes the steps and executes the program. Returns only when a step failed:
// what failed (the program's path when the exec did), errno telling why.
const char* launch(const ToolLaunch& tool);

// In a forked child after a failed launch: "what: reason" on standard error
// in one write, then _exit(1).
[[noreturn]] void endLaunch(const char* what);

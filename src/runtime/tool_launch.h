// The tool process's side of the child runner. Everything it needs is made
// before the process starts; until the exec it makes system calls only, in
// one visible order: signals (and process group and working directory for a
// privileged tool); standard streams; descriptors; file-creation mask;
// identity; the system's resource limits and nice value for a privileged
// tool; then the program.
#pragma once

#include <sys/types.h>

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

// Before the start: the argument vector, the environment and the credentials.
// Ends the process (1) when the privileged identity cannot be looked up.
ToolLaunch prepareLaunch(const ToolRun& run);

// Takes the steps and executes the program. Returns only when a step failed:
// what failed (the program's path when the exec did), errno telling why.
const char* launch(const ToolLaunch& tool);

// Starts the tool in a process that shares this one's memory until the
// program replaces it, so that nothing of this process is copied; returns
// when the program runs or the process has ended, with its process ID, or -1
// (errno) when none could be started. notExecuted tells whether the program
// could not be executed (the process has said why on standard error).
pid_t startLaunch(const ToolLaunch& tool, bool& notExecuted);

// In the tool's process after a failed launch: "what: reason" on standard error
// in one write, then _exit(1).
[[noreturn]] void endLaunch(const char* what);

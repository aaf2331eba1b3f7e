// The child runner: the one place where a tool is started. The argument
// vector, the environment, the identity and the -V echo are made before the
// tool's process starts; until the exec it only makes system calls
// (runtime/tool_launch.h), while this process keeps the invoking user's
// identity and filters the tool's output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/filter_pass.h"
#include "runtime/identity.h"
#include "runtime/interrupts.h"

struct ToolRun {
  const char* path;
  std::vector<std::string> words;  // the argument vector, element 0 first
  Identity identity = Identity::user;
  // Null: the stream is inherited by a tool run as the user, and copied
  // unchanged from a pipe for a privileged one, which never holds the
  // caller's terminal.
  const FilterRule* outTable = nullptr;
  const FilterRule* errTable = nullptr;
  std::vector<std::string> shownWords = {};  // echoed by -V instead of words when not empty
  // Takes the tool's standard output instead of a table: called with the
  // read end of its pipe while the tool runs, and closes it.
  std::function<void(int fd)> readOutput = {};
  // When set: told whether the program could not be executed (the child has
  // said why on standard error), which no exit code could tell apart from
  // the tool's own codes.
  bool* notExecuted = nullptr;
};

// Runs the tool and returns its raw wait status. A tool that cannot be
// executed exits 1 after the system's error. While a privileged tool runs, an
// interrupt does not end this process: the tool finishes, this is said on
// standard error, and no further privileged tool is started.
int runTool(const ToolRun& run);

// Replaces this process with a tool run as the user, after the same steps;
// returns only when the program could not be executed (errno tells why). A
// privileged tool always goes through runTool, which reads its output: it is
// refused here (EPERM).
void execTool(const ToolRun& run);

// Whether a raw wait status is an exit with code 0. A program ended by a
// signal never succeeded.
bool programSucceeded(int rawStatus);

// Whether each run is echoed on standard error first (-V). Set once by the
// driver; process-wide because tools also run where no caller can hand it
// down, as when a fatal exit removes the temporary directories.
void setToolRunsEchoed(bool echoed);

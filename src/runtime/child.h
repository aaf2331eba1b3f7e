// The child runner: the one place where a tool is started. Between fork and
// exec the child takes its steps in one visible order (signals, process group
// and working directory for a privileged tool; descriptors; file-creation
// mask; environment; identity; resource limits), while this process keeps the
// invoking user's identity and filters the tool's output.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "runtime/identity.h"
#include "runtime/filter_pass.h"

struct ToolRun {
  const char* path;
  std::vector<std::string> words;  // the argument vector, element 0 first
  Identity identity = Identity::user;
  const FilterRule* outTable = nullptr;  // null: the stream is inherited unfiltered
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
// interrupt (SIGINT, SIGTERM) does not end this process: the tool finishes,
// this is said on standard error, and no further privileged tool is started.
int runTool(const ToolRun& run);

// Replaces this process with the tool after the same steps; returns only when
// the replacement failed (errno tells why).
void execTool(const ToolRun& run);

// Whether a raw wait status is an exit with code 0. A program ended by a
// signal never succeeded.
bool programSucceeded(int rawStatus);

// While one lives, an interrupt (SIGINT, SIGTERM) is only noted, and
// stopIfInterrupted ends the process at the next step, through exit, so that
// temporary directories go; an interrupt the caller ignores stays ignored.
// runTool keeps one while a privileged tool runs.
class InterruptsDeferred {
 public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

  static constexpr int kSignals = 2;  // SIGINT, SIGTERM

 private:
  struct sigaction saved_[kSignals] = {};
};

// The exit status of a run that was interrupted (128 and the signal), or 0.
int interruptedStatus();
// Ends the process with that status after an interrupt, before the next step.
void stopIfInterrupted();

// Whether each run is echoed on standard error first (-V). Set once by the
// driver; process-wide because tools also run where no caller can hand it
// down, as when a fatal exit removes the temporary directories.
void setToolRunsEchoed(bool echoed);

// Interrupts of a run: a signal, or a request that reaches a run out of the
// caller's reach from the process the caller started. While a privileged tool
// runs or add stages an update, an interrupt is only noted and the run ends
// at its next step; otherwise it ends the run as the signal would.
#pragma once

#include <csignal>

// While one lives, an interrupt (SIGINT, SIGTERM, or a request) is only
// noted, and stopIfInterrupted ends the process at the next step, through
// exit, so that temporary directories go; an interrupt the caller ignores
// stays ignored. runTool keeps one while a privileged tool runs.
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

// From a signal handler: an interrupt by the signal was asked for. Noted
// while one is deferred; otherwise the process ends by that signal at once.
void requestInterrupt(int signal);

// The exit status of a run that was interrupted (128 and the signal), or 0.
int interruptedStatus();
// Whether an interrupt came while one was deferred.
bool interruptNoted();
// Ends the process with that status after an interrupt, before the next step.
void stopIfInterrupted();

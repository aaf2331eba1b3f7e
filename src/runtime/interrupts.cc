/*
 * Swaps the handlers of SIGINT and SIGTERM for one that only records the first signal, and puts
 * the saved ones back when the object goes. The record outlives the object, so stopIfInterrupted
 * can still turn it into an exit afterwards. Nothing here clears it.
 */
#include "runtime/interrupts.h"

#include <cstdlib>
#include <iterator>

namespace {

// The signal that interrupted the run, or 0, and how many deferrals are
// alive. Global: signal handlers read and set them.
volatile sig_atomic_t interruptedBy = 0;
volatile sig_atomic_t deferrals = 0;

constexpr int kInterrupts[] = {SIGINT, SIGTERM};
static_assert(std::size(kInterrupts) == InterruptsDeferred::kSignals);

void noteInterrupt(int signal) {
  // The first signal wins: a SIGTERM after a SIGINT still gives status 130.
  if (interruptedBy == 0) interruptedBy = signal;
}

}  // namespace

InterruptsDeferred::InterruptsDeferred() {
  deferrals = deferrals + 1;
  for (size_t i = 0; i < std::size(kInterrupts); ++i) {
    sigaction(kInterrupts[i], nullptr, &saved_[i]);
    // saved_ is already filled, so the destructor restores this one as ignored too.
    if (saved_[i].sa_handler == SIG_IGN) continue;
    struct sigaction noting {};
    noting.sa_handler = noteInterrupt;
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    sigaction(kInterrupts[i], &noting, nullptr);
  }
}

InterruptsDeferred::~InterruptsDeferred() {
  for (size_t i = 0; i < std::size(kInterrupts); ++i) sigaction(kInterrupts[i], &saved_[i], nullptr);
  deferrals = deferrals - 1;
}

void requestInterrupt(int signal) {
  if (deferrals > 0) {
    noteInterrupt(signal);
    return;
  }
  struct sigaction ending {};
  ending.sa_handler = SIG_DFL;
  sigemptyset(&ending.sa_mask);
  sigaction(signal, &ending, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // A signal is normally blocked while its handler runs, and raise would then leave it pending.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

int interruptedStatus() { return interruptedBy != 0 ? 128 + interruptedBy : 0; }

bool interruptNoted() { return interruptedBy != 0; }

// Said when the interrupted tool finished.
void stopIfInterrupted() {
  if (interruptedBy != 0) exit(interruptedStatus());
}

/*
 * Classifies how each connection ended and turns the outcomes into the summary and the exit
 * status. finishedOutcome derives kind and status from the wait status and from whether the client
 * had asked for a stop. The table of kinds then drives summaryText, while exitStatusOf looks at
 * the outcomes directly.
 */
#include "remote/outcome.h"
#include "runtime/messages.h"

#include <sys/wait.h>

#include <array>

namespace remote {

namespace {

struct KindText {
  Outcome::Kind kind;
  const char* name;  // in the headline and on the system's own line, looked up when shown; as it is in --results
};

// The order here is the order of the counts and detail lines in the summary. The names stay
// untranslated because kindName hands them to the results file as they are.
constexpr std::array<KindText, 6> kKindTexts = {{
    {Outcome::Kind::Succeeded, N_("succeeded")},
    {Outcome::Kind::Failed, N_("failed")},
    {Outcome::Kind::Unreachable, N_("could not be reached")},
    {Outcome::Kind::TimedOut, N_("timed out")},
    {Outcome::Kind::Interrupted, N_("interrupted")},
    {Outcome::Kind::NotStarted, N_("not started")},
}};

// Signal 15 gives 143, as in a shell.
int exitStatusFromWait(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

// What follows the kind: "(status 1)", "after 10 s", nothing for one that never started.
std::string detailOf(const Outcome& outcome) {
  if (outcome.kind == Outcome::Kind::NotStarted) return "";
  // Tested before the unknown status, so a timed-out system that was given up on shows its
  // time-out.
  if (outcome.kind == Outcome::Kind::TimedOut) return formatted(tr(" after %d s"), outcome.limitSeconds);
  if (outcome.status == kStatusUnknown) return tr(" (may still be working)");
  return formatted(tr(" (status %d)"), outcome.status);
}

}  // namespace

Outcome finishedOutcome(const std::string& label, int waitStatus, Stop stop) {
  const int status = exitStatusFromWait(waitStatus);
  Outcome::Kind kind = Outcome::Kind::Failed;
  // The order decides. A command that finished with 0 succeeded even if a stop was requested, and
  // a 255 after a stop counts as interrupted or timed out, not as unreachable.
  if (status == 0)
    kind = Outcome::Kind::Succeeded;
  else if (stop == Stop::interrupted)
    kind = Outcome::Kind::Interrupted;
  else if (stop == Stop::timedOut)
    kind = Outcome::Kind::TimedOut;
  else if (status == kSshCouldNotConnect)
    kind = Outcome::Kind::Unreachable;
  // seconds and limitSeconds keep their defaults here; detailOf prints limitSeconds for a
  // time-out, so it has to be set afterwards.
  return Outcome{label, kind, status};
}

const char* kindName(Outcome::Kind kind) {
  for (const KindText& text : kKindTexts) {
    if (text.kind == kind) return text.name;
  }
  return "";
}

std::string summaryText(const std::string& subcommand, const std::vector<Outcome>& outcomes) {
  std::string headline = formatted(outcomes.size() == 1 ? tr("mendor %s on %zu system:") : tr("mendor %s on %zu systems:"),
                                   subcommand.c_str(), outcomes.size());
  std::string details;
  const char* separator = " ";
  // One pass per kind groups the detail lines by kind, in job order within each.
  for (const KindText& text : kKindTexts) {
    int count = 0;
    for (const Outcome& outcome : outcomes) {
      if (outcome.kind != text.kind) continue;
      ++count;
      if (outcome.kind != Outcome::Kind::Succeeded)
        details += "  " + outcome.label + ": " + tr(text.name) + detailOf(outcome) + "\n";
    }
    if (count == 0) continue;
    headline += separator + std::to_string(count) + " " + tr(text.name);
    separator = ", ";
  }
  return headline + ".\n" + details;
}

int exitStatusOf(const std::vector<Outcome>& outcomes) {
  if (outcomes.size() == 1) {
    const Outcome& only = outcomes.front();
    // A timed-out system yields 1 whatever its ssh returned; an interrupted one passes its status
    // on, such as 130.
    const bool ownStatus = only.kind != Outcome::Kind::NotStarted && only.kind != Outcome::Kind::TimedOut &&
                           only.status != kStatusUnknown;
    return ownStatus ? only.status : 1;
  }
  for (const Outcome& outcome : outcomes) {
    if (outcome.kind != Outcome::Kind::Succeeded) return 1;
  }
  return 0;
}

}  // namespace remote

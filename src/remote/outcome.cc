#include "remote/outcome.h"

#include <sys/wait.h>

#include <array>

namespace remote {

namespace {

struct KindText {
  Outcome::Kind kind;
  const char* name;  // in the headline and on the system's own line
};

constexpr std::array<KindText, 6> kKindTexts = {{
    {Outcome::Kind::Succeeded, "succeeded"},
    {Outcome::Kind::Failed, "failed"},
    {Outcome::Kind::Unreachable, "could not be reached"},
    {Outcome::Kind::TimedOut, "timed out"},
    {Outcome::Kind::Interrupted, "interrupted"},
    {Outcome::Kind::NotStarted, "not started"},
}};

int exitStatusFromWait(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

// What follows the kind: "(status 1)", "after 10 s", nothing for one that never started.
std::string detailOf(const Outcome& outcome) {
  if (outcome.kind == Outcome::Kind::NotStarted) return "";
  if (outcome.kind == Outcome::Kind::TimedOut) return " after " + std::to_string(outcome.limitSeconds) + " s";
  if (outcome.status == kStatusUnknown) return " (may still be working)";
  return " (status " + std::to_string(outcome.status) + ")";
}

}  // namespace

Outcome finishedOutcome(const std::string& label, int waitStatus, Stop stop) {
  const int status = exitStatusFromWait(waitStatus);
  Outcome::Kind kind = Outcome::Kind::Failed;
  if (status == 0)
    kind = Outcome::Kind::Succeeded;
  else if (stop == Stop::interrupted)
    kind = Outcome::Kind::Interrupted;
  else if (stop == Stop::timedOut)
    kind = Outcome::Kind::TimedOut;
  else if (status == kSshCouldNotConnect)
    kind = Outcome::Kind::Unreachable;
  return Outcome{label, kind, status};
}

const char* kindName(Outcome::Kind kind) {
  for (const KindText& text : kKindTexts) {
    if (text.kind == kind) return text.name;
  }
  return "";
}

std::string summaryText(const std::string& subcommand, const std::vector<Outcome>& outcomes) {
  std::string headline = "mendor " + subcommand + " on " + std::to_string(outcomes.size()) +
                         (outcomes.size() == 1 ? " system:" : " systems:");
  std::string details;
  const char* separator = " ";
  for (const KindText& text : kKindTexts) {
    int count = 0;
    for (const Outcome& outcome : outcomes) {
      if (outcome.kind != text.kind) continue;
      ++count;
      if (outcome.kind != Outcome::Kind::Succeeded)
        details += "  " + outcome.label + ": " + text.name + detailOf(outcome) + "\n";
    }
    if (count == 0) continue;
    headline += separator + std::to_string(count) + " " + text.name;
    separator = ", ";
  }
  return headline + ".\n" + details;
}

int exitStatusOf(const std::vector<Outcome>& outcomes) {
  if (outcomes.size() == 1) {
    const Outcome& only = outcomes.front();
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

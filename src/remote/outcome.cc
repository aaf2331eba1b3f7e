#include "remote/outcome.h"

#include <sys/wait.h>

#include <array>

namespace remote {

namespace {

struct KindText {
  Outcome::Kind kind;
  const char* counted;  // in the headline
  const char* detail;   // on the system's own line, before its status
};

constexpr std::array<KindText, 5> kKindTexts = {{
    {Outcome::Kind::Succeeded, "succeeded", "succeeded"},
    {Outcome::Kind::Failed, "failed", "failed"},
    {Outcome::Kind::Unreachable, "could not be reached", "could not be reached"},
    {Outcome::Kind::Interrupted, "did not finish", "did not finish: interrupted"},
    {Outcome::Kind::NotStarted, "did not start", "did not start: interrupted"},
}};

int exitStatusFromWait(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return WEXITSTATUS(waitStatus);
}

std::string detailLine(const Outcome& outcome, const KindText& text) {
  std::string line = "  " + outcome.label + ": " + text.detail;
  if (outcome.kind != Outcome::Kind::NotStarted) line += " (status " + std::to_string(outcome.status) + ")";
  return line + "\n";
}

}  // namespace

Outcome finishedOutcome(const std::string& label, int waitStatus, bool interrupted) {
  const int status = exitStatusFromWait(waitStatus);
  Outcome::Kind kind = Outcome::Kind::Failed;
  if (status == 0)
    kind = Outcome::Kind::Succeeded;
  else if (interrupted)
    kind = Outcome::Kind::Interrupted;
  else if (status == kSshCouldNotConnect)
    kind = Outcome::Kind::Unreachable;
  return Outcome{label, kind, status};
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
      if (outcome.kind != Outcome::Kind::Succeeded) details += detailLine(outcome, text);
    }
    if (count == 0) continue;
    headline += separator + std::to_string(count) + " " + text.counted;
    separator = ", ";
  }
  return headline + ".\n" + details;
}

int exitStatusOf(const std::vector<Outcome>& outcomes) {
  if (outcomes.size() == 1 && outcomes.front().kind != Outcome::Kind::NotStarted) return outcomes.front().status;
  for (const Outcome& outcome : outcomes) {
    if (outcome.kind != Outcome::Kind::Succeeded) return 1;
  }
  return 0;
}

}  // namespace remote

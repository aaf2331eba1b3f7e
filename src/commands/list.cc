#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/child.h"

// Runs with the user's own identity. The raw status is tested, so that a
// listing tool ended by a signal is a failure, not an empty success.
// -@ asks for the listing tool's extended form.
int listExecute(const Invocation& invocation, int, char**) {
  std::vector<std::string> words{"enum_updates"};
  if (optionGiven(invocation, '@')) words.emplace_back("-p");
  return toolResult(runTool({.path = paths::kListingTool, .words = words}));
}

std::vector<const char*> listUsage() {
  return {tr("mendor list\n    -n system-name ...\n    -x mlist=system-list-file\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n")};
}

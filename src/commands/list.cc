#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/child.h"

namespace {

bool extendedList = false;  // -@: the listing tool's extended form

}  // namespace

// -@ is ours; the common options work under list as under every subcommand.
bool listParse(const Command&, char option, const char*) {
  if (option != '@') return false;
  extendedList = true;
  return true;
}

// Runs with the user's own identity. The raw status is tested, so that a
// listing tool ended by a signal is a failure, not an empty success.
int listExecute(int, char**) {
  std::vector<std::string> words{"enum_updates"};
  if (extendedList) words.emplace_back("-p");
  return toolResult(runTool({.path = paths::kListingTool, .words = words}));
}

std::vector<const char*> listUsage() {
  return {tr("mendor list\n")};
}

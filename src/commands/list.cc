#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"
#include "runtime/util.h"

namespace {

int extendedList = 0;  // -@: the listing tool's extended form

// -@ is ours; the common options work under list as under every subcommand.
void listParseOpt(SubCommand* sc, char option, const char* arg) {
  if (option == '@') {
    extendedList = 1;
    return;
  }
  mendorParseOpt(sc, option, arg);
}

// Runs with the user's own identity. The raw status is tested, so that a
// listing tool ended by a signal is a failure, not an empty success.
int listExecute(SubCommand*, int, char**) {
  std::vector<std::string> words{"enum_updates"};
  if (extendedList) words.emplace_back("-p");
  return toolResult(runTool({.path = paths::kListingTool, .words = words}));
}

const char** list_usage(SubCommand*) {
  static const char* ret[2];
  ret[0] = tr("mendor list\n");
  ret[1] = nullptr;
  return ret;
}

SubCommand xxlist = {
    "list", "@n:C:D:H:LVhl:p:r:u:", mendorCommand, listParseOpt, mendorParseLongOpt, mendorValidate,
    mendorAuthCheckTAMR, listExecute, list_usage, list_usage};

}  // namespace

SubCommand* listSC = &xxlist;

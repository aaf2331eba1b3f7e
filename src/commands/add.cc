#include "commands/commands.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"

namespace {

// -d names the download directory; a later -d replaces an earlier one.
const char* spooldir = nullptr;

void addParseOpt(SubCommand* sc, char option, const char* arg) {
  if (option == 'd') {
    arglist_concat_opt_arg(&tool_args, 'd', arg);
    spooldir = arg;
    return;
  }
  multiPatchParseOpt(sc, option, arg);
}

int addExecute(SubCommand* sc, int argc, char** argv) { return notAvailableYet(sc, argc, argv); }

const char** add_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor add\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name ...\n    -x mlist=system-list-file\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor add -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n");
  ret[2] = nullptr;
  return ret;
}

MultiPatchSubCommand MPadd = {
    {"add", "d:n:i:x:C:D:H:LVhl:p:r:u:", mendorCommand, addParseOpt, mendorParseLongOpt, multiPatchValidate,
    mendorAuthCheckTAMW, addExecute, add_usage, add_usage},
    nullptr,
    1};

}  // namespace

SubCommand* addSC = &MPadd;

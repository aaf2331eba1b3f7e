#include "commands/commands.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"

namespace {

Arglist confargs;              // -C overrides, for the service only
const char* spooldir = nullptr;  // -d

void downloadParseOpt(SubCommand* sc, char option, const char* arg) {
  switch (option) {
    case 'C':
      arglist_concat_opt_arg(&tool_args, 'C', arg);
      arglist_concat_opt_arg(&confargs, 'C', arg);
      return;
    case 'd':
      arglist_concat_opt_arg(&tool_args, 'd', arg);
      spooldir = arg;
      return;
    default:
      multiPatchParseOpt(sc, option, arg);
  }
}

int downloadExecute(SubCommand* sc, int argc, char** argv) { return notAvailableYet(sc, argc, argv); }

const char** download_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor download\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor download -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n");
  ret[2] = nullptr;
  return ret;
}

MultiPatchSubCommand MPdownload = {
    {"download", "d:n:C:i:x:C:D:H:LVhl:p:r:u:", mendorCommand, downloadParseOpt, mendorParseLongOpt, multiPatchValidate,
    mendorAuthCheckTAMW, downloadExecute, download_usage, download_usage},
    nullptr,
    0};

}  // namespace

SubCommand* downloadSC = &MPdownload;

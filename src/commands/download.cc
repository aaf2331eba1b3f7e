#include "commands/commands.h"
#include "commands/service.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"

namespace {

ServiceOptions options;  // -C overrides and the last -d, for the service only

void downloadParseOpt(SubCommand* sc, char option, const char* arg) { serviceParseOpt(&options, sc, option, arg); }

// Operands were refused by the validator.
int downloadExecute(SubCommand*, int, char**) {
  // Standard error is not filtered: it is our own, inherited unchanged.
  return serviceExecute({.operation = "-d",
                         .spooldir = options.spooldir,
                         .confargs = &options.confargs,
                         .outTable = downloadFilter,
                         .writesDownloads = true});
}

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

#include "commands/commands.h"
#include "commands/zone_check.h"
#include "commands/service.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"

namespace {

ServiceOptions options;  // -C overrides and the last -d, for the service only

void updateParseOpt(SubCommand* sc, char option, const char* arg) { serviceParseOpt(&options, sc, option, arg); }

// Operands were refused by the validator.
int updateExecute(SubCommand*, int, char**) {
  checkZoneCompatibility();  // before anything else: local zones are not updated
  // Standard error is not filtered: it is our own, inherited unchanged.
  return serviceExecute({.operation = "-i",
                         .spooldir = options.spooldir,
                         .confargs = &options.confargs,
                         .outTable = updateFilter});
}

const char** update_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor update\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor update -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n");
  ret[2] = nullptr;
  return ret;
}

MultiPatchSubCommand MPupdate = {
    {"update", "d:n:C:i:x:C:D:H:LVhl:p:r:u:", mendorCommand, updateParseOpt, mendorParseLongOpt, multiPatchValidate,
    mendorAuthCheckTAMW, updateExecute, update_usage, update_usage},
    nullptr,
    0};

}  // namespace

SubCommand* updateSC = &MPupdate;

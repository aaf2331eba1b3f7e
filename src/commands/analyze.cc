#include "commands/commands.h"
#include "commands/service.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"

namespace {

int extendedMetadata = 0;  // -@, kept local
Arglist confargs;           // -C overrides, for the service only

void analyzeParseOpt(SubCommand* sc, char option, const char* arg) {
  switch (option) {
    case '@':
      extendedMetadata = 1;
      return;
    case 'C':
      serviceConfOpt(&confargs, arg);
      return;
    default:
      multiPatchParseOpt(sc, option, arg);
  }
}

// Operands were refused by the validator.
int analyzeExecute(SubCommand*, int, char**) {
  return serviceExecute({.operation = "-l",
                         .extendedMetadata = extendedMetadata != 0,
                         .confargs = &confargs,
                         .outTable = analyzeFilter,
                         .errTable = analyzeErrFilter});
}

const char** analyze_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor analyze\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor analyze -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n");
  ret[2] = nullptr;
  return ret;
}

MultiPatchSubCommand MPanalyze = {
    {"analyze", "@n:C:i:x:C:D:H:LVhl:p:r:u:", mendorCommand, analyzeParseOpt, mendorParseLongOpt, multiPatchValidate,
    mendorAuthCheckTAMW, analyzeExecute, analyze_usage, analyze_usage},
    nullptr,
    0};

}  // namespace

SubCommand* analyzeSC = &MPanalyze;

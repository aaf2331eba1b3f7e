#include "commands/commands.h"
#include "runtime/util.h"

namespace {

// Any operands, none included, are accepted.
void getValidate(SubCommand*, int, char**) {}

int getExecute(SubCommand* sc, int argc, char** argv) { return notAvailableYet(sc, argc, argv); }

const char** get_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor get [opts] [parameter-name] ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor get -L [parameter-name] ...\n");
  ret[2] = nullptr;
  return ret;
}

SubCommand SCget = {
    "get", "n:C:D:H:LVhl:p:r:u:", mendorCommand, mendorParseOpt, mendorParseLongOpt, getValidate,
    mendorAuthCheckNONE, getExecute, get_usage, get_usage};

}  // namespace

SubCommand* getSC = &SCget;

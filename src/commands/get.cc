#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "runtime/util.h"

namespace {

// Any operands, none included, are accepted.
void getValidate(SubCommand*, int, char**) {}

// Runs with the user's own identity: reading needs no authorization.
int getExecute(SubCommand*, int argc, char** argv) {
  if (argc > 0) return parameterToolExecute('@', argc, argv, Identity::user);
  char fixedWord[] = "=";  // without names, the fixed word; what it selects is the tool's matter
  char* operands[] = {fixedWord};
  return parameterToolExecute('@', 1, operands, Identity::user);
}

const char** get_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor get [opts] [parameter-name] ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor get -L [parameter-name] ...\n");
  ret[2] = nullptr;
  return ret;
}

SubCommand xxget = {
    "get", "n:C:D:H:LVhl:p:r:u:", mendorCommand, mendorParseOpt, mendorParseLongOpt, getValidate,
    mendorAuthCheckNONE, getExecute, get_usage, get_usage};

}  // namespace

SubCommand* getSC = &xxget;

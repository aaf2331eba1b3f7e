#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "runtime/util.h"

namespace {

void unsetValidate(SubCommand* sc, int argc, char**) {
  if (argc == 0) fatalSyntax(sc, "%s", tr("No parameters specified."));
}

int unsetExecute(SubCommand*, int argc, char** argv) {
  return parameterToolExecute('!', argc, argv, Identity::privileged);
}

const char** unset_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor unset [opts] parameter-name ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor unset -L parameter-name ...\n");
  ret[2] = nullptr;
  return ret;
}

SubCommand xxunset = {
    "unset", "n:C:D:H:LVhl:p:r:u:", mendorCommand, mendorParseOpt, mendorParseLongOpt, unsetValidate,
    mendorAuthCheckTAMW, unsetExecute, unset_usage, unset_usage};

}  // namespace

SubCommand* unsetSC = &xxunset;

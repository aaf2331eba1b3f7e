#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "runtime/util.h"

namespace {

void setValidate(SubCommand* sc, int argc, char**) {
  if (argc == 0) fatalSyntax(sc, "%s", tr("No parameter assignments specified."));
}

// An operand without "=" is passed on unchanged: the tool judges it.
int setExecute(SubCommand*, int argc, char** argv) {
  return parameterToolExecute('=', argc, argv, Identity::privileged);
}

const char** set_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor set [opts] parameter-name=parameter-value ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor set -L parameter-name=parameter-value ...\n");
  ret[2] = nullptr;
  return ret;
}

SubCommand xxset = {
    "set", "n:C:D:H:LVhl:p:r:u:", mendorCommand, mendorParseOpt, mendorParseLongOpt, setValidate,
    mendorAuthCheckTAMW, setExecute, set_usage, set_usage};

}  // namespace

SubCommand* setSC = &xxset;

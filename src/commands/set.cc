#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "runtime/fatal.h"

// An operand without "=" is passed on unchanged: the tool judges it.
int setExecute(int argc, char** argv) {
  return parameterToolExecute('=', argc, argv, Identity::privileged);
}

std::vector<const char*> setUsage() {
  return {tr("mendor set [opts] parameter-name=parameter-value ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n"),
          tr("mendor set -L parameter-name=parameter-value ...\n")};
}

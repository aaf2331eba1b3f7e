/*
 * Passes the unset command's operands on to the parameter tool, marked with '!' and run with the
 * privileged identity, and supplies the usage texts of its remote and -L forms.
 */
#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "runtime/fatal.h"

int unsetExecute(const Invocation&, int argc, char** argv) {
  return parameterToolExecute('!', argc, argv, Identity::privileged);
}

std::vector<const char*> unsetUsage() {
  return {tr("mendor unset [opts] parameter-name ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor unset -L parameter-name ...\n")};
}

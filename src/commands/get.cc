#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "runtime/fatal.h"

// Runs with the user's own identity: reading needs no authorization.
int getExecute(const Invocation&, int argc, char** argv) {
  if (argc > 0) return parameterToolExecute('@', argc, argv, Identity::user);
  char fixedWord[] = "=";  // without names, the fixed word; what it selects is the tool's matter
  char* operands[] = {fixedWord};
  return parameterToolExecute('@', 1, operands, Identity::user);
}

std::vector<const char*> getUsage() {
  return {tr("mendor get [opts] [parameter-name] ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor get -L [parameter-name] ...\n")};
}

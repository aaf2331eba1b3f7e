#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/child.h"
#include "runtime/system_checks.h"

// Fetches the first document only, with the user's own identity. Without an
// operand there is nothing to fetch: failure, silently.
int getdocumentExecute(const Invocation&, int argc, char** argv) {
  requireExecutable(paths::kAnalysisService);
  if (argc == 0) return kExitFailure;
  return toolResult(runTool({.path = paths::kAnalysisService, .words = {"fxwsvc", "-g", argv[0]}}));
}

std::vector<const char*> getdocumentUsage() {
  return {tr("mendor getdocument [opts] document-class/name ...\nWhere document-class is ReadMe|collection|category\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor getdocument -L document-class/name ...\n")};
}

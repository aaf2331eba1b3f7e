#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"
#include "runtime/util.h"

namespace {

// Any operands, none included, are accepted.
void getdocumentValidate(SubCommand*, int, char**) {}

// Fetches the first document only, with the user's own identity. Without an
// operand there is nothing to fetch: failure, silently.
int getdocumentExecute(SubCommand*, int argc, char** argv) {
  checkFixwise(paths::kAnalysisService);
  if (argc == 0) return kExitFailure;
  return toolResult(runTool({.path = paths::kAnalysisService, .words = {"fxwsvc", "-g", argv[0]}}));
}

const char** getdocument_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor getdocument [opts] document-class/name ...\nWhere document-class is ReadMe|collection|category\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor getdocument -L document-class/name ...\n");
  ret[2] = nullptr;
  return ret;
}

SubCommand xxgetdocument = {
    "getdocument", "n:C:D:H:LVhl:p:r:u:", mendorCommand, mendorParseOpt, mendorParseLongOpt, getdocumentValidate,
    mendorAuthCheckNONE, getdocumentExecute, getdocument_usage, getdocument_usage};

}  // namespace

SubCommand* getdocumentSC = &xxgetdocument;

#include "commands/commands.h"
#include "runtime/util.h"

namespace {

// Any operands, none included, are accepted.
void getdocumentValidate(SubCommand*, int, char**) {}

int getdocumentExecute(SubCommand* sc, int argc, char** argv) { return notAvailableYet(sc, argc, argv); }

const char** getdocument_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor getdocument [opts] document-class/name ...\nWhere document-class is ReadMe|collection|category\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor getdocument -L document-class/name ...\n");
  ret[2] = nullptr;
  return ret;
}

SubCommand SCgetdocument = {
    "getdocument", "n:C:D:H:LVhl:p:r:u:", mendorCommand, mendorParseOpt, mendorParseLongOpt, getdocumentValidate,
    mendorAuthCheckNONE, getdocumentExecute, getdocument_usage, getdocument_usage};

}  // namespace

SubCommand* getdocumentSC = &SCgetdocument;

#include "commands/commands.h"
#include "runtime/util.h"

namespace {

int extendedMetadata = 0;  // -@: details

void listParseOpt(SubCommand* sc, char option, const char* arg) {
  if (option == '@') {
    extendedMetadata = 1;
    return;
  }
  mendorParseOpt(sc, option, arg);
}

int listExecute(SubCommand* sc, int argc, char** argv) { return notAvailableYet(sc, argc, argv); }

const char** list_usage(SubCommand*) {
  static const char* ret[2];
  ret[0] = tr("mendor list\n");
  ret[1] = nullptr;
  return ret;
}

SubCommand SClist = {
    "list", "@n:C:D:H:LVhl:p:r:u:", mendorCommand, listParseOpt, mendorParseLongOpt, mendorValidate,
    mendorAuthCheckTAMR, listExecute, list_usage, list_usage};

}  // namespace

SubCommand* listSC = &SClist;

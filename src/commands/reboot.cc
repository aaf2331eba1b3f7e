#include "commands/commands.h"
#include "runtime/util.h"

namespace {

int rebootExecute(SubCommand* sc, int argc, char** argv) { return notAvailableYet(sc, argc, argv); }

// The empty text is not looked up: nothing at all is printed for reboot.
const char** reboot_usage(SubCommand*) {
  static const char* ret[2];
  ret[0] = "";
  ret[1] = nullptr;
  return ret;
}

SubCommand SCreboot = {
    "reboot", "", mendorCommand, mendorParseOpt, mendorParseLongOpt, mendorValidate,
    mendorAuthCheckTAMW, rebootExecute, reboot_usage, reboot_usage};

}  // namespace

SubCommand* rebootSC = &SCreboot;

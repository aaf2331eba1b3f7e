#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"
#include "runtime/util.h"

namespace {

// Asks init for run level 6. An init ended by a signal has not accepted the
// request: the raw status is tested, not only the exit code.
int rebootExecute(SubCommand*, int, char**) {
  return toolResult(runOnlyPrivilegedTool({.path = paths::kInit, .words = {"init", "6"}}));
}

// The empty text is not looked up: nothing at all is printed for reboot.
const char** reboot_usage(SubCommand*) {
  static const char* ret[2];
  ret[0] = "";
  ret[1] = nullptr;
  return ret;
}

SubCommand xxreboot = {
    "reboot", "", mendorCommand, mendorParseOpt, mendorParseLongOpt, mendorValidate,
    mendorAuthCheckTAMW, rebootExecute, reboot_usage, reboot_usage};

}  // namespace

SubCommand* rebootSC = &xxreboot;

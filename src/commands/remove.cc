// mendor remove: takes installed updates off the host one at a time, in the
// order named, or with -q prints the order in which they would have to go.
#include "commands/commands.h"
#include "commands/zone_check.h"
#include "commands/remove_internal.h"
#include "config/config.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"

namespace remove_cmd {

int showTags = 0;
int useTransitionalFlag = 0;
int enableCancel = 0;

namespace {

int retrieveOrderedList = 0;  // -q: print the removal order only

void removeParseOpt(SubCommand* sc, char option, const char* arg) {
  if (option == 'q') {
    retrieveOrderedList = 1;
    return;
  }
  multiPatchParseOpt(sc, option, arg);
}

int removeExecute(SubCommand* sc, int argc, char** argv) {
  showTags = configGetBoolean("fixwise.internal.statustags");
  useTransitionalFlag = configGetBoolean("fixwise.internal.transitional");
  enableCancel = configGetBoolean("fixwise.cancel.enable");
  checkZoneCompatibility();
  if (retrieveOrderedList) return getResolveRemoveList();
  if (enableCancel) startCancelDetector();
  return multiPatchExecute(static_cast<MultiPatchSubCommand*>(sc), argc, argv);
}

const char** remove_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor remove -i patch-id\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor remove -L -i patch-id\n");
  ret[2] = nullptr;
  return ret;
}

MultiPatchSubCommand MPremove = {
    {"remove", "n:qi:x:C:D:H:LVhl:p:r:u:", mendorCommand, removeParseOpt, mendorParseLongOpt, multiPatchValidate,
    mendorAuthCheckTAMW, removeExecute, remove_usage, remove_usage},
    removeMPExecuteOne,
    1};

}  // namespace
}  // namespace remove_cmd

SubCommand* removeSC = &remove_cmd::MPremove;

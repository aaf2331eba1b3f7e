// mendor remove: takes installed updates off the host one at a time, in the
// order named, or with -q prints the order in which they would have to go.
#include "commands/commands.h"
#include "commands/invocation.h"
#include "commands/remove_internal.h"
#include "commands/update_list.h"
#include "commands/zone_check.h"
#include "config/config.h"
#include "runtime/fatal.h"

namespace removal {

bool showTags = false;
bool useTransitionalFlag = false;
bool enableCancel = false;

namespace {

bool retrieveOrderedList = false;  // -q: print the removal order only

}  // namespace
}  // namespace removal

using namespace removal;

bool removeParse(const Command&, char option, const char*) {
  if (option != 'q') return false;
  retrieveOrderedList = true;
  // Forwarded, or another system would remove what was only to be listed.
  appendOption(&forwardedArguments, option, nullptr);
  return true;
}

int removeExecute(int, char**) {
  showTags = configGetBoolean("fixwise.internal.statustags");
  useTransitionalFlag = configGetBoolean("fixwise.internal.transitional");
  enableCancel = configGetBoolean("fixwise.cancel.enable");
  checkZoneCompatibility();
  if (retrieveOrderedList) return getResolveRemoveList();
  if (enableCancel) startCancelDetector();
  return forEachGivenUpdate(removeOne);
}

std::vector<const char*> removeUsage() {
  return {tr("mendor remove -i patch-id\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n"),
          tr("mendor remove -L -i patch-id\n")};
}

// mendor remove: takes installed updates off the host one at a time, in the
// order named, or with -q prints the order in which they would have to go.
#include "commands/commands.h"
#include "commands/invocation.h"
#include "commands/remove_internal.h"
#include "commands/update_list.h"
#include "commands/zone_check.h"
#include "runtime/fatal.h"

using namespace removal;

// -q prints the removal order only.
int removeExecute(const Invocation& invocation, int, char**) {
  RemovalRun run{.showTags = invocation.config.getBoolean("fixwise.internal.statustags"),
                 .transitional = invocation.config.getBoolean("fixwise.internal.transitional"),
                 .listSize = static_cast<int>(invocation.updateIds.size())};
  const bool enableCancel = invocation.config.getBoolean("fixwise.cancel.enable");
  const bool orderOnly = optionGiven(invocation, 'q');
  if (!orderOnly) requireToolOperandIds(invocation.updateIds);  // the remover's operands
  checkZoneCompatibility(invocation.config);
  if (orderOnly) return printGivenRemovalOrder(invocation.updateIds);
  if (enableCancel) startCancelDetector();
  return forEachUpdate(invocation.updateIds, [&run](const char* id) { return removeOne(run, id); });
}

std::vector<const char*> removeUsage() {
  return {tr("mendor remove -i patch-id\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor remove -L -i patch-id\n")};
}

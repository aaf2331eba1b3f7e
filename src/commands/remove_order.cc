// The order in which named updates, and the installed updates that have to go
// before them, would be removed. Its lines are not looked up in the message
// catalogue: callers parse them.
#include "commands/installed_report.h"
#include "commands/remove_internal.h"
#include "runtime/fatal.h"
#include "updates/resolve.h"

namespace removal {

int printGivenRemovalOrder(const std::vector<std::string>& givenIds) {
  Inventory& inventory = loadInstalled();
  resolve(inventory);
  if (!printRemovalOrder(inventory, givenIds, stdout))
    fatal(kExitInternal, "\nProblem was detected while determining the ordered list of patches to remove.");
  return kExitSuccess;
}

}  // namespace removal

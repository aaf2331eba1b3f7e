// The order in which named updates, and the installed updates that have to go
// before them, would be removed. Its lines are not looked up in the message
// catalogue: callers parse them.
#include <algorithm>

#include "commands/remove_internal.h"
#include "commands/update_list.h"
#include "runtime/fatal.h"
#include "updates/resolve.h"

namespace removal {

int getResolveRemoveList() {
  Inventory& inventory = loadInstalled();
  resolve(inventory);
  // The list holds the most recently given ID first.
  std::vector<std::string> ids = updateIdsNewestFirst();
  std::reverse(ids.begin(), ids.end());
  if (!printRemovalOrder(inventory, ids, stdout))
    fatal(kExitInternal, "\nProblem was detected while determining the ordered list of patches to remove.");
  return kExitSuccess;
}

}  // namespace removal

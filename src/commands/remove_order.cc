// The order in which named updates, and the installed updates that have to go
// before them, would be removed. Its lines are not looked up in the message
// catalogue: callers parse them.
#include "commands/remove_internal.h"
#include "frontend/multipatch.h"
#include "runtime/util.h"
#include "updates/resolve.h"

namespace remove_cmd {

int getResolveRemoveList() {
  Inventory& inventory = loadInstalled();
  resolve(inventory);
  // The list array holds the most recently given ID first.
  const char** array = multiPatchArray();
  std::vector<std::string> ids;
  for (int i = multiPatchListSize() - 1; i >= 0; --i) ids.emplace_back(array[i]);
  if (!printRemovalOrder(inventory, ids, stdout))
    fatal(kExitInternal, "\nProblem was detected while determining the ordered list of patches to remove.");
  return kExitSuccess;
}

}  // namespace remove_cmd

// The order in which named updates, and the installed updates that have to go
// before them, would be removed. Its lines are not looked up in the message
// catalogue: callers parse them.
#include <algorithm>

#include "commands/remove_internal.h"
#include "commands/update_list.h"
#include "runtime/fatal.h"
#include "updates/resolve.h"

namespace removal {
namespace {

InstalledUpdateEntry* findInstalledById(Inventory& inventory, const std::string& id) {
  for (InstalledUpdateEntry& record : inventory)
    if (record.id == id) return &record;
  return nullptr;
}

// Depth-first post-order over the pinnedBy links. The flag is set on entry,
// so a cycle ends where it closes and each update is written once per run.
void findRemoveReqs(InstalledUpdateEntry& record, FILE* out) {
  if (record.visited) return;
  record.visited = true;
  for (const UpdateListEntry& pinner : record.pinnedBy) findRemoveReqs(*pinner.entry, out);
  fprintf(out, "%s\n", record.id.c_str());
}

}  // namespace

bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out) {
  bool allInstalled = true;
  for (const std::string& id : ids) {
    if (InstalledUpdateEntry* record = findInstalledById(inventory, id)) {
      findRemoveReqs(*record, out);
    } else {
      fprintf(out, "%s: not installed\n", id.c_str());
      allInstalled = false;
    }
  }
  return allInstalled;
}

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

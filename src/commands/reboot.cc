#include "commands/change_record.h"
#include "commands/commands.h"
#include "commands/privileged_run.h"
#include "runtime/paths.h"

// Asks init for run level 6. An init ended by a signal has not accepted the
// request: the raw status is tested, not only the exit code.
int rebootExecute(const Invocation&, int, char**) {
  const int status = runOnlyTool({.path = paths::kInit, .words = {"init", "6"}, .identity = Identity::privileged});
  recordEveryItemEnds(status);
  return toolResult(status);
}

// The empty text is not looked up: nothing at all is printed for reboot.
std::vector<const char*> rebootUsage() {
  return {""};
}

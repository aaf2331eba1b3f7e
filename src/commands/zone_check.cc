/*
 * Decides from the exit status of the listing tool whether a command may go on: it either returns
 * or ends the process through refuse.
 */
#include "commands/zone_check.h"

#include <sys/wait.h>

#include <cstdio>

#include "config/config.h"
#include "runtime/child.h"
#include "runtime/fatal.h"
#include "runtime/paths.h"

namespace {

[[noreturn]] void refuse(bool statusTags) {
  const char* refusal =
      tr("This operation is not supported by this application for systems with local zones.");
  if (statusTags) {
    printf("STATUS ANALYZE BEGIN\n");
    printf("STATUS ANALYZE END ANALYZE.13 \"%s\"\n", refusal);
    fflush(stdout);  // the STATUS lines come before the message, however stdout is buffered
  }
  fatal(kExitInternal, "%s", refusal);
}

}  // namespace

void checkZoneCompatibilityWith(const Configuration& config, const char* listingTool) {
  // Read before the tool is started: getBoolean ends the process when the parameter is undefined.
  const bool statusTags = config.getBoolean("fixwise.internal.statustags");
  const int status =
      runTool({.path = listingTool, .words = {"enum_updates", "-z"}, .identity = Identity::privileged});
  // Tested first because WEXITSTATUS means something only after a normal exit.
  if (WIFSIGNALED(status)) {
    fprintf(stderr, tr("%s: ended by signal %d\n"), listingTool, WTERMSIG(status));
    refuse(statusTags);
  }
  // Exit 1 is the global zone alone and passes; exit 2, one local zone beside it, is refused.
  if (WEXITSTATUS(status) >= 2) refuse(statusTags);
}

void checkZoneCompatibility(const Configuration& config) { checkZoneCompatibilityWith(config, paths::kListingTool); }

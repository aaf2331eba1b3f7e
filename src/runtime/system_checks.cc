// Checks that end the process when a required program or path is not as asked.
#include "runtime/system_checks.h"

#include <unistd.h>

#include "runtime/fatal.h"

void requireExecutable(const char* program) {
  if (access(program, X_OK) != 0)
    fatal(kExitNoFixwise, "%s", tr("This command requires Fixwise, but Fixwise is not installed."));
}

bool remoteClientAvailable(const char* program) { return access(program, X_OK) == 0; }

void checkAbsolute(const char* path) {
  if (path[0] != '/') fatal(kExitSyntax, tr("%s:  not an absolute path"), path);
}

// Checks that end the process when a required program or path is not as asked.
#include "runtime/system_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include "runtime/fatal.h"

// Judged with the effective identity, the caller's: in a run out of the
// caller's reach the real one is the privileged identity.
void requireExecutable(const char* program) {
  if (faccessat(AT_FDCWD, program, X_OK, AT_EACCESS) != 0)
    fatal(kExitNoFixwise, "%s", tr("This command requires Fixwise, but Fixwise is not installed."));
}

bool remoteClientAvailable(const char* program) { return access(program, X_OK) == 0; }

void checkAbsolute(const char* path) {
  if (path[0] != '/') fatal(kExitSyntax, tr("%s:  not an absolute path"), path);
}

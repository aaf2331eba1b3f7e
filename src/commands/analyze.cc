/*
 * Runs the service with operation -l and the analyze filter tables for its two output streams, and
 * returns the service's result unchanged as the command's own.
 */
#include "commands/commands.h"
#include "commands/service.h"
#include "commands/update_list.h"
#include "runtime/fatal.h"
#include "runtime/argv.h"

// Operands were refused by the validator.
int analyzeExecute(const Invocation& invocation, int, char**) {
  // Kept in a named local because the call below passes its address, which must stay valid until
  // serviceExecute returns.
  const ServiceOverrides overrides = serviceOverrideOptions(invocation);
  return serviceExecute({.operation = "-l",
                         .extendedMetadata = optionGiven(invocation, '@'),
                         .overrides = &overrides,
                         .outTable = analyzeFilter,
                         .errTable = analyzeErrFilter},
                        invocation);
}

// The second form, with -L, takes the update selection and no system, login or parallel-run
// options.
std::vector<const char*> analyzeUsage() {
  return {tr("mendor analyze\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor analyze -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n")};
}

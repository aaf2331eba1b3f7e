/*
 * Runs the update command as a single serviceExecute call, whose settings describe the operation:
 * -i, with downloads and backout data written and local zones refused. The invocation supplies the
 * download directory and the overrides, and the result of serviceExecute becomes the command's
 * own.
 */
#include "commands/commands.h"
#include "commands/service.h"
#include "commands/update_list.h"
#include "runtime/fatal.h"

// Operands were refused by the validator.
int updateExecute(const Invocation& invocation, int, char**) {
  // Held in a named local because the settings below carry only its address; it has to live until
  // serviceExecute returns.
  const ServiceOverrides overrides = serviceOverrideOptions(invocation);
  // Standard error is not filtered: it is our own, inherited unchanged.
  return serviceExecute({.operation = "-i",
                         .downloadDir = lastOptionValue(invocation, 'd'),
                         .overrides = &overrides,
                         .outTable = downloadFilter,
                         .writesDownloads = true,
                         .writesBackout = true,
                         .refusesLocalZones = true},
                        invocation);
}

std::vector<const char*> updateUsage() {
  return {tr("mendor update\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor update -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n")};
}

#include "commands/commands.h"
#include "commands/service.h"
#include "commands/update_list.h"
#include "runtime/fatal.h"
#include "runtime/argv.h"

namespace {

bool extendedMetadata = false;  // -@, kept local
Arglist overrides;           // -C overrides, for the service only

}  // namespace

bool analyzeParse(const Command&, char option, const char* arg) {
  switch (option) {
    case '@':
      extendedMetadata = true;
      return true;
    case 'C':
      serviceConfOpt(&overrides, arg);
      return true;
    default:
      return false;
  }
}

// Operands were refused by the validator.
int analyzeExecute(int, char**) {
  return serviceExecute({.operation = "-l",
                         .extendedMetadata = extendedMetadata,
                         .overrides = &overrides,
                         .outTable = analyzeFilter,
                         .errTable = analyzeErrFilter});
}

std::vector<const char*> analyzeUsage() {
  return {tr("mendor analyze\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n"),
          tr("mendor analyze -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n")};
}

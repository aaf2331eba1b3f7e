/*
 * Tells the caller on standard error that the subcommand is unavailable and returns kExitInternal.
 */
#include <cstdio>

#include "commands/commands.h"
#include "runtime/util.h"

int notAvailableYet(SubCommand* sc, int, char**) {
  fprintf(stderr, tr("mendor %s: not available yet\n"), sc->name);
  return kExitInternal;
}

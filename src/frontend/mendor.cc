// Placeholder driver: the full driver and common options come with the
// command front end.
#include "frontend/mendor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "runtime/util.h"

Arglist tool_args;
Arglist tool_remote_args;
Arglist vex_args;
Arglist vex_remote_args;
Arglist local_args;

SubCommand** subcmds[] = {&addSC,   &analyzeSC, &downloadSC, &getSC,    &getdocumentSC, &orderSC,
                          &removeSC, &setSC,    &unsetSC,    &updateSC, &rebootSC,      &listSC,
                          nullptr};

int mendorMain(int argc, char** argv) {
  if (argc < 2) return 0;
  for (SubCommand*** entry = subcmds; *entry != nullptr; ++entry) {
    SubCommand* sc = **entry;
    if (strcmp(argv[1], sc->name) == 0) return sc->command(sc, argc - 1, argv + 1);
  }
  fatal(kExitSyntax, tr("Unknown subcommand %s."), argv[1]);
}

int mendorCommand(SubCommand* sc, int argc, char** argv) { return sc->execute(sc, argc - 1, argv + 1); }
void mendorValidate(SubCommand*, int, char**) {}
void fatalSyntax(SubCommand*, const char*, ...) { fatal(kExitSyntax, nullptr); }
void mendorAuthCheckNONE(SubCommand*) {}
void mendorAuthCheckTAMR(SubCommand*) {}
void mendorAuthCheckTAMW(SubCommand*) {}
void mendorParseOpt(SubCommand*, char, const char*) {}
int mendorParseLongOpt(SubCommand*, const char*, const char*) { return -1; }

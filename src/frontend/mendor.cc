// The entry point, the subcommand table and the generic driver.
#include "frontend/mendor.h"

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "config/auth.h"
#include "config/config.h"
#include "frontend/frontend_internal.h"
#include "runtime/child.h"
#include "runtime/util.h"

namespace {

constexpr const char* kTextDomain = "QELM_PATCH_LOCALMENDOR";

// Takes every argument that begins with "--" out of the vector, wherever it
// stands, together with the arguments its handler consumes; returns the new
// count and leaves the vector null-terminated.
int takeOutLongOptions(SubCommand* sc, int argc, char** argv) {
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "--", 2) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    const int consumed = sc->parseLongOpt(sc, argv[i], next);
    if (consumed < 0) fatalSyntax(sc, tr("%s: illegal option: %s"), sc->name, maskJoinedSecret(argv[i]).c_str());
    i += std::min(consumed, argc - 1 - i);
  }
  argv[kept] = nullptr;
  return kept;
}

// Hands each short option to the record; returns the index of the first
// operand. The leading "+" keeps getopt from reordering the vector: options
// end at the first argument that is not one.
int parseShortOptions(SubCommand* sc, int argc, char** argv) {
  const std::string optionString = std::string("+") + sc->options;
  optind = 0;  // start afresh, whatever ran before
  int letter;
  while ((letter = getopt(argc, argv, optionString.c_str())) != -1) {
    if (letter == '?') fatalSyntax(sc, nullptr);
    sc->parseOpt(sc, static_cast<char>(letter), optarg);
  }
  return optind;
}

// Output that could not be written is a failure, whatever the command did: a
// calling program must not take a lost list for a complete one.
int checkOutput(int status) {
  if (status == kExitSuccess && ferror(stdout)) fatal(kExitFailure, "%s", tr("write error on standard output"));
  return status;
}

// An interrupt that came while a privileged tool ran ends the run as interrupted.
int checkInterrupted(int status) {
  const int interrupted = interruptedStatus();
  return interrupted != 0 ? interrupted : status;
}

}  // namespace

SubCommand** subcmds[] = {&addSC,   &analyzeSC, &downloadSC, &getSC,    &getdocumentSC, &orderSC,
                          &removeSC, &setSC,    &unsetSC,    &updateSC, &rebootSC,      &listSC,
                          nullptr};

SubCommand* findSubcommand(const char* word) {
  for (SubCommand*** entry = subcmds; *entry != nullptr; ++entry) {
    if (strcmp(word, (**entry)->name) == 0) return **entry;
  }
  return nullptr;
}

int mendorMain(int argc, char** argv) {
  setbuf(stdout, nullptr);
  // A reader that goes away must not end mendor while a tool runs: the tool
  // would die on its next line, half way through its work. The lost output is
  // reported as a write error once the tool is done.
  signal(SIGPIPE, SIG_IGN);
  installAllocationFailureHandler();
  setUpAuthorizations();
  textdomain(kTextDomain);
  configInit();  // before the command line: a broken file ends every invocation
  if (argc < 2) usage();
  SubCommand* sc = findSubcommand(argv[1]);
  if (sc == nullptr) fatal(kExitSyntax, tr("Unknown subcommand %s."), argv[1]);
  return checkInterrupted(checkOutput(sc->command(sc, argc - 1, argv + 1)));
}

int mendorCommand(SubCommand* sc, int argc, char** argv) {
  argc = takeOutLongOptions(sc, argc, argv);
  const int first = parseShortOptions(sc, argc, argv);
  char** operands = argv + first;
  const int count = argc - first;
  arglist_concat_argv(&tool_args, operands);
  sc->validate(sc, count, operands);
  // A request for another system is validated here but authorized there.
  maybe_do_cim(sc);
  sc->authCheck(sc);
  return sc->execute(sc, count, operands);
}

void mendorValidate(SubCommand* sc, int argc, char** argv) {
  if (argc != 0)
    fatalSyntax(sc, tr("This command does not accept arguments like \"%s\", only options."), argv[0]);
}

void mendorAuthCheckNONE(SubCommand*) {}
void mendorAuthCheckTAMR(SubCommand*) { requireReadAuthorization(); }
void mendorAuthCheckTAMW(SubCommand*) { requireWriteAuthorization(); }

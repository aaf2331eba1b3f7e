// The entry point and the driver, which acts on the command table's enums.
#include "frontend/mendor.h"

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/change_record.h"
#include "commands/command_table.h"
#include "config/auth.h"
#include "config/config.h"
#include "frontend/frontend_internal.h"
#include "commands/update_list.h"
#include "runtime/child.h"
#include "runtime/detached_run.h"
#include "runtime/identity.h"
#include "runtime/fatal.h"
#include "runtime/input_watch.h"
#include "runtime/argv.h"
#include "runtime/messages.h"
#include "runtime/terminal_text.h"

namespace {

// Every command but reboot takes these, after its own letters.
constexpr const char* kCommonOptions = "n:C:D:H:LVhl:p:r:u:";
constexpr const char* kUpdateListOptions = "i:x:";
constexpr const char* kSystemListOption = "x:";  // -x mlist= alone

// Takes every argument that begins with "--" out of the vector, wherever it
// stands, together with the arguments its handler consumes; returns the new
// count and leaves the vector null-terminated.
int takeOutLongOptions(const Command& command, Invocation& invocation, int argc, char** argv) {
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "--", 2) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    const int consumed = parseLongOption(invocation, argv[i], next);
    if (consumed < 0)
      fatalSyntax(command, tr("%s: illegal option: %s"), command.name,
                  escapedForTerminal(maskJoinedSecret(argv[i])).c_str());
    i += std::min(consumed, argc - 1 - i);
  }
  argv[kept] = nullptr;
  return kept;
}

std::string optionLetters(const Command& command) {
  std::string letters = std::string("+:") + command.options;
  if (command.shortOptions == ShortOptions::none) return letters;
  if (command.updates != UpdateList::none) letters += kUpdateListOptions;
  if (command.updates == UpdateList::none && command.systemList) letters += kSystemListOption;
  return letters + kCommonOptions;
}

bool isOwnOption(const Command& command, char option) { return strchr(command.options, option) != nullptr; }

// The command's own options first, then the update list, then the common ones.
// An own option is recorded for the command and, when the command forwards
// it, forwarded with its value.
void parseOption(const Command& command, Invocation& invocation, char option, const char* arg) {
  if (isOwnOption(command, option)) {
    invocation.ownOptions.push_back({option, arg});
    if (strchr(command.forwardedOptions, option) != nullptr) appendOption(&invocation.forwarded, option, arg);
    return;
  }
  if (command.updates != UpdateList::none && parseUpdateListOption(invocation, option, arg)) return;
  parseCommonOption(command, invocation, option, arg);
}

// getopt's own two messages, with the letter escaped: it may be any byte.
[[noreturn]] void refuseOptionLetter(const Command& command, int result) {
  const std::string shown = escapedForTerminal(std::string(1, static_cast<char>(optopt)));
  if (result == ':') fatalSyntax(command, tr("%s: option requires an argument -- '%s'"), command.name, shown.c_str());
  fatalSyntax(command, tr("%s: invalid option -- '%s'"), command.name, shown.c_str());
}

// Hands each short option on; returns the index of the first operand. The
// leading "+" keeps getopt from reordering the vector: options end at the
// first argument that is not one; the ":" after it leaves the messages to us.
int parseShortOptions(const Command& command, Invocation& invocation, int argc, char** argv) {
  const std::string letters = optionLetters(command);
  optind = 0;  // start afresh, whatever ran before
  int letter;
  while ((letter = getopt(argc, argv, letters.c_str())) != -1) {
    if (letter == '?' || letter == ':') refuseOptionLetter(command, letter);
    parseOption(command, invocation, static_cast<char>(letter), optarg);
  }
  return optind;
}

void checkOperands(const Command& command, const Invocation& invocation, int count, char** operands) {
  if (command.operands == Operands::none && count != 0)
    fatalSyntax(command, tr("This command does not accept arguments like \"%s\", only options."),
                escapedForTerminal(operands[0]).c_str());
  if (command.operands == Operands::required && count == 0) fatalSyntax(command, "%s", tr(command.missingOperands));
  if (command.updates == UpdateList::required && invocation.updateIds.empty())
    fatal(kExitSyntax, "%s", tr("No patches specified."));
}

void checkAuthorization(const Command& command, const HeldAuthorizations& held) {
  switch (command.authorization) {
    case Authorization::none:
      return;
    case Authorization::read:
      requireAuthorization(held.read);
      return;
    case Authorization::write:
      requireAuthorization(held.write);
      return;
  }
}

// Output that could not be written is a failure, whatever the command did: a
// calling program must not take a lost list for a complete one.
int checkOutput(int status) {
  if (status == kExitSuccess && ferror(stdout)) fatal(kExitFailure, "%s", tr("write error on standard output"));
  return status;
}

// The words every program answers in place of a subcommand; -1 for any other.
// No tool runs for them, so a reader that goes away ends mendor as it ends any
// other program writing to a pipe (mendor --help | head -1), without a message.
int answerEntryPoint(const char* word) {
  const bool help = strcmp(word, "--help") == 0;
  if (!help && strcmp(word, "--version") != 0) return -1;
  signal(SIGPIPE, SIG_DFL);
  if (help) return printHelp();
  printf("mendor %s\n", MENDOR_VERSION);
  return kExitSuccess;
}

// A command that may start a root tool that must run to its end runs out of
// the caller's reach from here on (runtime/detached_run.h).
void detachWhatMayRunAsRoot(const Command& command, const Invocation& invocation) {
  if (mayStartLastingRootTool(command, invocation) && hasWayBackToPrivilege()) continueOutOfCallersReach();
}

// An interrupt that came while a privileged tool ran ends the run as
// interrupted, whatever became of the output: the output may be lost
// precisely because the terminal hung up.
int checkInterruptedOrOutput(int status) {
  const int interrupted = interruptedStatus();
  return interrupted != 0 ? interrupted : checkOutput(status);
}

}  // namespace

int mendorMain(int argc, char** argv) {
  setbuf(stdout, nullptr);
  // A reader that goes away must not end mendor while a tool runs: the tool
  // would die on its next line, half way through its work. The lost output is
  // reported as a write error once the tool is done.
  signal(SIGPIPE, SIG_IGN);
  installAllocationFailureHandler();
  selectMessageCatalogue();  // first: the authorization check may already have something to say
  Invocation invocation;
  invocation.held = setUpAuthorizations();
  // Before the command line: a broken file ends every invocation.
  invocation.config = Configuration::fromSystemFiles();
  if (argc < 2) usage();
  if (const int answered = answerEntryPoint(argv[1]); answered >= 0) return checkOutput(answered);
  const Command* command = findCommand(argv[1]);
  if (command == nullptr) fatal(kExitSyntax, tr("Unknown subcommand %s."), escapedForTerminal(argv[1]).c_str());
  return checkInterruptedOrOutput(runCommand(*command, invocation, argc - 1, argv + 1));
}

CommandOperands parseCommandLine(const Command& command, Invocation& invocation, int argc, char** argv) {
  argc = takeOutLongOptions(command, invocation, argc, argv);
  const int first = parseShortOptions(command, invocation, argc, argv);
  appendArgv(&invocation.forwarded, argv + first);
  return {argv + first, argc - first};
}

int runCommand(const Command& command, Invocation& invocation, int argc, char** argv) {
  const std::vector<std::string> given = wordsToRecord(command, argc, argv);  // before parsing moves them
  const auto [operands, count] = parseCommandLine(command, invocation, argc, argv);
  setToolRunsEchoed(invocation.verbosity != 0);
  checkOperands(command, invocation, count, operands);
  // A request for another system is checked here but authorized there.
  handOverToRemoteClient(command, invocation);
  // Run here, the command needs no words for other systems.
  std::vector<std::string>().swap(invocation.forwarded);
  invocation.forwardedIdRuns.clear();
  checkAuthorization(command, invocation.held);
  detachWhatMayRunAsRoot(command, invocation);
  // In the run itself, where a cancel line of remove is read too, and before
  // the wait for the host's lock, which an interrupt ends.
  if (invocation.interruptAtEndOfInput) watchInput(true);
  // In the process that runs the command: the lock and the record's end stay with it.
  if (changesHost(command, invocation)) startChangeRun(command, invocation, given, count, operands);
  return command.execute(invocation, count, operands);
}

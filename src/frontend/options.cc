// The options common to every subcommand and the lists they fill.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "config/config.h"
#include "frontend/frontend_internal.h"
#include "commands/listfile.h"
#include "runtime/fatal.h"
#include "runtime/child.h"
#include "runtime/argv.h"
#include "runtime/terminal_text.h"

namespace {

// The group marked $0 takes the first word of a line up to a blank, a tab or "#", and ".*" covers
// the rest: "  hostA  # lab" gives "hostA". A line whose first visible character is "#" does not
// match at all.
constexpr const char* kMachineListPattern = "^[ \t]*([^ \t#]+)$0.*";
constexpr std::string_view kMachineListPrefix = "mlist=";

// The console connection options that take the next argument as their value.
constexpr std::array<std::string_view, 6> kRemoteLongOptions = {
    "--domain", "--hostname", "--rolepassword", "--password", "--rolename", "--username"};

// The remote client's own options: how it runs over several systems and what
// it reports. The value of one is the next argument, whatever it looks like.
constexpr std::array<std::string_view, 2> kClientFlags = {"--trust", "--gather"};
constexpr std::array<std::string_view, 6> kClientValueOptions = {
    "--exclude", "--parallel", "--timeout", "--max-failed", "--failed", "--results"};

constexpr std::string_view kInterruptOnEndOfInput = "--interrupt-on-eof";

// Compares whole words, so "--timeout=5" is not found in a table that holds "--timeout".
bool contains(const auto& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

// The pattern is compiled on the first call and kept. The buffer must hold sysv::kCaptureSize
// bytes, and a longer name is cut to fit. Null means the line names no system, and the buffer is
// then left unset.
char* parseMachineListRecord(const char* line, char* buffer) {
  static const sysv::CompiledPattern* compiled = compileListPattern(kMachineListPattern);
  return sysv::regex(*compiled, line, buffer) ? buffer : nullptr;
}

void readMachineListFile(Invocation& invocation, const char* path) {
  forEachListLine(path, [&invocation](const char* line) {
    char name[sysv::kCaptureSize];
    if (parseMachineListRecord(line, name) != nullptr) appendOption(&invocation.targetSystems, 'n', name);
  });
}

// The whole assignment goes to the forwarded words, for a run on other systems, and is also set in
// this process's configuration. The first "=" splits it: "a=b=c" sets "a" to "b=c", and "a=" sets
// an empty value. Without "=" it is a syntax error.
void overrideParameter(Invocation& invocation, const char* assignment) {
  appendOption(&invocation.forwarded, 'C', assignment);
  const char* equals = strchr(assignment, '=');
  if (equals == nullptr) fatal(kExitSyntax, "%s", tr("Invalid value assigned to -C property"));
  const std::string name(assignment, equals);
  invocation.config.set(name.c_str(), equals + 1);
}

void extendedOption(const Command& command, Invocation& invocation, const char* arg) {
  const std::string_view value = arg;
  if (value.starts_with(kMachineListPrefix)) {
    readMachineListFile(invocation, arg + kMachineListPrefix.size());
    return;
  }
  // Only the part before "=" is reported; without "=", find gives npos and substr keeps the whole
  // word.
  const std::string kind(value.substr(0, value.find('=')));
  fatalSyntax(command, tr("%s:  Unknown -x option."), escapedForTerminal(kind).c_str());
}

}  // namespace

// Sorts each option into the list that decides its later use. Console options and target systems
// make handOverToRemoteClient pass the command on, while local options are refused together with
// them. The arg is not read for L, V and h.
void parseCommonOption(const Command& command, Invocation& invocation, char option, const char* arg) {
  switch (option) {
    case 'C':
      overrideParameter(invocation, arg);
      return;
    case 'D':
    case 'H':
    case 'l':
    case 'p':
    case 'r':
    case 'u':
      appendOption(&invocation.consoleOptions, option, arg);
      return;
    case 'n':
      appendOption(&invocation.targetSystems, option, arg);
      return;
    case 'L':
      appendOption(&invocation.localOptions, option, nullptr);
      return;
    case 'V':
      ++invocation.verbosity;
      return;
    case 'h':
      printUsageFor(command);
      fatal(kExitSuccess, nullptr);
    case 'x':
      extendedOption(command, invocation, arg);
      return;
    // Reached only by a letter that was accepted as an option but has no case here, hence the
    // internal error status.
    default:
      fatal(kExitInternal, tr("Option %c unknown.  Shouldn't get here."), option);
  }
}

// Returns how many following arguments were used as a value, or -1 when the word is not known
// here. "--timeout" followed by "5" records both words and returns 1; "--gather" returns 0.
int parseLongOption(Invocation& invocation, const char* arg, const char* next) {
  const std::string_view option = arg;
  if (option == "--") return 0;  // dropped; later arguments are still options
  if (option == kInterruptOnEndOfInput) {  // a local option: what the remote client asks of this system
    // Recorded as a word as well as a flag, so that handOverToRemoteClient sees it as a conflict
    // with options for other systems.
    appendWord(&invocation.localOptions, arg);
    invocation.interruptAtEndOfInput = true;
    return 0;
  }
  if (contains(kClientFlags, option)) {
    appendWord(&invocation.clientOptions, arg);
    return 0;
  }
  if (contains(kClientValueOptions, option)) {
    if (next == nullptr) fatal(kExitSyntax, tr("Option %s needs a value."), arg);
    appendWord(&invocation.clientOptions, arg);
    appendWord(&invocation.clientOptions, next);
    return 1;
  }
  for (std::string_view remote : kRemoteLongOptions) {
    if (option != remote) continue;
    // Taken before the option is appended, so it is the index the option is about to get: 2 when
    // the list already holds two words. maskSecrets needs it to know that no value follows.
    if (next == nullptr) invocation.loneConsoleOption = wordCount(invocation.consoleOptions);
    appendWord(&invocation.consoleOptions, arg);
    if (next != nullptr) appendWord(&invocation.consoleOptions, next);
    return 1;
  }
  return -1;
}

// Finds the first client option that makes no sense without other systems, or "" when there is
// none. For "--trust --timeout 5" it returns "--timeout"; "--trust" alone is accepted.
std::string clientOptionWithoutSystems(const Invocation& invocation) {
  // Any word but --trust: a value follows the option it belongs to.
  for (const std::string& word : invocation.clientOptions) {
    if (word != "--trust") return word;
  }
  return "";
}

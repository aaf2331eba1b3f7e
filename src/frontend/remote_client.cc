// The hand-over of a command for other systems to the remote client.
#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/child.h"
#include "runtime/identity.h"
#include "frontend/frontend_internal.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/system_checks.h"
#include "runtime/terminal_text.h"
#include "runtime/argv.h"

namespace {

// Remote options that are followed by their value among the console options.
constexpr std::array<std::string_view, 12> kValueOptions = {
    "-D", "-H", "-l", "-p", "-r", "-u",
    "--domain", "--hostname", "--rolepassword", "--password", "--rolename", "--username"};
// Each entry must also be in kValueOptions, because maskSecrets looks there first and would
// otherwise show the value unmasked.
constexpr std::array<std::string_view, 4> kSecretOptions = {"-p", "-l", "--password", "--rolepassword"};
constexpr const char* kMask = "********";  // the same whatever the length of the secret

bool contains(const auto& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

// Client options such as "--timeout" do not count: by themselves they never cause a hand-over.
bool hasRemoteOptions(const Invocation& invocation) {
  return wordCount(invocation.consoleOptions) + wordCount(invocation.targetSystems) != 0;
}

}  // namespace

// Copies the words for display, with the values of secret options replaced. lone is the index of
// an option recorded without a value, so the word after it is not treated as one. The number of
// words stays the same.
std::vector<std::string> maskSecrets(const std::vector<std::string>& words, int lone) {
  std::vector<std::string> shown;
  for (size_t i = 0; i < words.size(); ++i) {
    shown.push_back(words[i]);
    if (static_cast<int>(i) == lone || !contains(kValueOptions, words[i]) || i + 1 == words.size()) continue;
    // The value is taken as a value, even when it looks like an option.
    shown.push_back(contains(kSecretOptions, words[i]) ? kMask : words[i + 1]);
    // Steps over the value so that it is not examined as an option: in "-u -p -p x" the first "-p"
    // is the value of "-u", and only "x" is masked.
    ++i;
  }
  return shown;
}

// Handles an option and value joined in one word: "--password=abc" becomes "--password=********".
// The character after the name must be "=", so a longer option name that merely begins the same
// way is returned unchanged. The size test keeps that index within the word.
std::string maskJoinedSecret(const char* arg) {
  const std::string_view word = arg;
  for (std::string_view option : kSecretOptions) {
    if (option.starts_with("--") && word.size() > option.size() && word.starts_with(option) &&
        word[option.size()] == '=')
      return std::string(option) + "=" + kMask;
  }
  return std::string(word);
}

std::string remoteOptionsText(const Invocation& invocation) {
  std::vector<std::string> remote = maskSecrets(invocation.consoleOptions, invocation.loneConsoleOption);
  appendWords(&remote, invocation.targetSystems);
  return joinWords(remote);
}

// Builds the argument list in a fixed order: client path, command name, client options, console
// options, "--", then the target systems and the forwarded words. With masked set, the list
// differs only in the hidden secrets and is meant for display, not for running.
std::vector<std::string> remoteClientArguments(const Command& command, const Invocation& invocation, bool masked) {
  std::vector<std::string> args;
  appendWord(&args, paths::kRemoteClient);
  appendWord(&args, command.name);
  appendWords(&args, invocation.clientOptions);
  appendWords(&args, masked ? maskSecrets(invocation.consoleOptions, invocation.loneConsoleOption)
                           : invocation.consoleOptions);
  appendWord(&args, "--");
  appendWords(&args, invocation.targetSystems);
  appendWords(&args, forwardedWords(invocation));
  return args;
}

// Returns to the caller only when the command is to run on this system. Otherwise it ends in a
// syntax error or in the remote client taking over.
void handOverToRemoteClient(const Command& command, const Invocation& invocation) {
  if (!hasRemoteOptions(invocation)) {
    const std::string alone = clientOptionWithoutSystems(invocation);
    if (!alone.empty())
      fatalSyntax(command, tr("Option %s is for other systems: name them with -n, -x mlist= or -H."), alone.c_str());
    return;
  }
  // Tested before the client's availability, so a conflict is reported the same way whether or not
  // the client is installed.
  if (wordCount(invocation.localOptions) != 0) {
    fatalSyntax(command, tr("Incompatible options \"%s\" and \"%s\"."), joinWords(invocation.localOptions).c_str(),
                escapedForTerminal(remoteOptionsText(invocation)).c_str());
  }
  if (!remoteClientAvailable(paths::kRemoteClient)) {
    fatalSyntax(command, tr("Option(s) \"%s\" require CIM support,\nbut CIM client support is not installed."),
                escapedForTerminal(remoteOptionsText(invocation)).c_str());
  }
  dropPrivilegeForGood();
  execTool({.path = paths::kRemoteClient,
            .words = remoteClientArguments(command, invocation, false),
            .shownWords = remoteClientArguments(command, invocation, true)});
  // Reached only when execTool comes back, which means the client could not be started.
  fatalPerror(kExitFailure, paths::kRemoteClient);
}

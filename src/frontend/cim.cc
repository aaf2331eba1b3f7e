// The hand-over of a command for other systems to the CIM client.
#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/child.h"
#include "runtime/identity.h"
#include "frontend/frontend_internal.h"
#include "runtime/paths.h"
#include "runtime/util.h"

namespace {

// Remote options that are followed by their value in vex_remote_args.
constexpr std::array<std::string_view, 12> kValueOptions = {
    "-D", "-H", "-l", "-p", "-r", "-u",
    "--domain", "--hostname", "--rolepassword", "--password", "--rolename", "--username"};
// Each entry must also stand in kValueOptions: maskSecrets looks there first and would otherwise
// show the secret as an ordinary word.
constexpr std::array<std::string_view, 4> kSecretOptions = {"-p", "-l", "--password", "--rolepassword"};
constexpr const char* kMask = "********";  // the same whatever the length of the secret

bool contains(const auto& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

bool hasRemoteOptions() { return arglist_count(vex_remote_args) + arglist_count(tool_remote_args) != 0; }

}  // namespace

// Copies the words while stepping over option and value together, so "-u bob -p x" becomes "-u bob
// -p ********".
Arglist maskSecrets(const Arglist& options, int lone) {
  Arglist shown;
  const std::vector<std::string>& words = options.words;
  for (size_t i = 0; i < words.size(); ++i) {
    shown.words.push_back(words[i]);
    // The lone option and one at the very end are copied without a value; the last test also keeps
    // words[i + 1] within the list.
    if (static_cast<int>(i) == lone || !contains(kValueOptions, words[i]) || i + 1 == words.size()) continue;
    // The value is taken as a value, even when it looks like an option.
    shown.words.push_back(contains(kSecretOptions, words[i]) ? kMask : words[i + 1]);
    ++i;
  }
  return shown;
}

std::string maskJoinedSecret(const char* arg) {
  const std::string_view word = arg;
  for (std::string_view option : kSecretOptions) {
    // The size test guards the index on the next line, and the "=" must follow directly:
    // "--password=ab" is masked, "--passwords=ab" is returned as given.
    if (option.starts_with("--") && word.size() > option.size() && word.starts_with(option) &&
        word[option.size()] == '=')
      return std::string(option) + "=" + kMask;
  }
  return std::string(word);
}

std::string remoteOptionsText() {
  Arglist remote = maskSecrets(vex_remote_args, loneRemoteOption);
  arglist_concat_arglist(&remote, tool_remote_args);
  return arglist_tostring(remote);
}

// The masked flag changes only words inside vex_remote_args, one for one, so both forms have the
// same length and order. The "--" separates the client's own options from the words for the tool,
// which must stay behind it.
Arglist cimArguments(SubCommand* sc, bool masked) {
  Arglist args;
  arglist_concat_arg(&args, paths::kCimClient);
  arglist_concat_arg(&args, sc->name);
  arglist_concat_arglist(&args, vex_args);
  arglist_concat_arglist(&args, masked ? maskSecrets(vex_remote_args, loneRemoteOption) : vex_remote_args);
  arglist_concat_arg(&args, "--");
  arglist_concat_arglist(&args, tool_remote_args);
  arglist_concat_arglist(&args, tool_args);
  return args;
}

void maybe_do_cim(SubCommand* sc) {
  if (!hasRemoteOptions()) return;
  // Local options are refused before the client is looked for, so a contradictory command line
  // gets the same message whether or not it is installed.
  if (arglist_count(local_args) != 0) {
    fatalSyntax(sc, tr("Incompatible options \"%s\" and \"%s\"."), arglist_tostring(local_args).c_str(),
                remoteOptionsText().c_str());
  }
  if (!cim_client_available(paths::kCimClient)) {
    fatalSyntax(sc, tr("Option(s) \"%s\" require CIM support,\nbut CIM client support is not installed."),
                remoteOptionsText().c_str());
  }
  // The privilege goes before the client starts, so that it runs with the caller's rights alone.
  dropPrivilegeForGood();
  // The real words go to the client; the masked copy is there for display.
  execTool({.path = paths::kCimClient, .words = cimArguments(sc, false).words, .shownWords = cimArguments(sc, true).words});
  // Reached only if execTool returns, which means the client did not take over the process.
  fatal_perror(kExitFailure, paths::kCimClient);
}

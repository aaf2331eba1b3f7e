#include "remote/ssh_command.h"

namespace remote {

namespace {

std::string hostKeyPolicy(const Request& request) {
  return request.trust ? "StrictHostKeyChecking=accept-new" : "StrictHostKeyChecking=yes";
}

// What every connection, the management host's included, gets: no password
// prompt, no terminal, no forwarding, a bounded connect.
std::vector<std::string> commonOptions(const Request& request) {
  return {"-T", "-a", "-x",
          "-o", "BatchMode=yes",
          "-o", "ConnectTimeout=" + std::to_string(kConnectTimeoutSeconds),
          "-o", "ClearAllForwardings=yes",
          "-o", hostKeyPolicy(request)};
}

// ssh expands %-tokens in a proxy command before the shell reads it.
std::string escapePercent(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

// The management host relays the connection (ssh -W): a second ssh with
// the same policy, whose words the local shell reads, so each is quoted.
std::string proxyCommand(const Request& request, const Target& target) {
  std::vector<std::string> words = {kSsh};
  for (const std::string& option : commonOptions(request)) words.push_back(option);
  if (!request.username.empty()) words.insert(words.end(), {"-l", request.username});
  if (!request.jump->port.empty()) words.insert(words.end(), {"-p", request.jump->port});
  std::string command;
  for (const std::string& word : words) command += escapePercent(shellQuote(word)) + " ";
  command += "-W " + escapePercent(shellQuote("[" + target.host + "]")) + ":%p -- ";
  return command + escapePercent(shellQuote(request.jump->host));
}

}  // namespace

std::string shellQuote(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string remoteCommand(const Request& request, Input input) {
  std::string command = shellQuote(kRemoteMendor);
  const auto addWord = [&command](const std::string& word) {
    command += ' ';
    command += shellQuote(word);
  };
  addWord(request.subcommand);
  if (input == Input::held) addWord(kInterruptOnEndOfInput);
  if (request.subcommand != "reboot") addWord("-L");
  for (const std::string& word : request.toolArgs) addWord(word);
  return command;
}

std::vector<std::string> sshArguments(const Request& request, const Target& target, Input input) {
  std::vector<std::string> args = {"ssh"};
  for (const std::string& option : commonOptions(request)) args.push_back(option);
  if (!request.username.empty()) args.insert(args.end(), {"-l", request.username});
  if (!target.port.empty()) args.insert(args.end(), {"-p", target.port});
  if (target.viaJump) args.insert(args.end(), {"-o", "ProxyCommand=" + proxyCommand(request, target)});
  args.insert(args.end(), {"--", target.host, remoteCommand(request, input)});
  return args;
}

}  // namespace remote

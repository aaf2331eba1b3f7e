// The ssh command line for one system: the OpenSSH client by absolute path,
// never a prompt, a bounded connect, the host key policy, and the remote
// mendor's words quoted for the remote shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/names.h"
#include "remote/request.h"

namespace remote {

inline constexpr const char* kSsh = "/usr/bin/ssh";
inline constexpr const char* kRemoteMendor = "/usr/sbin/mendor";
inline constexpr int kConnectTimeoutSeconds = 10;

// One word for a POSIX shell: in single quotes, each ' written as '\''.
std::string shellQuote(std::string_view word);

// The command line the remote shell runs: mendor SUBCOMMAND -L TOOL_ARGS...
// (reboot, which takes no option, without -L), every word quoted.
std::string remoteCommand(const Request& request);

// ssh's argument vector (element 0 included). ownInput: the system reads the
// caller's standard input; otherwise ssh gives it none (-n).
std::vector<std::string> sshArguments(const Request& request, const Target& target, bool ownInput);

}  // namespace remote

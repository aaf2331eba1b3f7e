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

// The long option that makes the end of its standard input the remote
// mendor's interrupt: the client holds that input and closes it to stop it.
inline constexpr const char* kInterruptOnEndOfInput = "--interrupt-on-eof";

// Whose standard input the system reads: the caller's own (one system), or a
// pipe the client holds and closes as its interrupt request (several).
enum class Input { callers, held };

// The command line the remote shell runs: mendor SUBCOMMAND -L TOOL_ARGS...
// (reboot, which takes no short option, without -L), every word quoted; with
// a held input the interrupt option comes first.
std::string remoteCommand(const Request& request, Input input);

// ssh's argument vector (element 0 included).
std::vector<std::string> sshArguments(const Request& request, const Target& target, Input input);

}  // namespace remote

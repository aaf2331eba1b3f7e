// System names as ssh gets them: which ones are refused, the domain of -D, and
// the list of systems a request runs on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remote/request.h"

namespace remote {

// Why ssh must not be given the name (empty when it may): a name that could
// be read as an option, or that holds a blank or a control character.
std::string refusalOfName(std::string_view name);

// The name as a message shows it: control characters and bytes above 126 as
// \xNN, so that a refused name cannot drive the terminal.
std::string shownName(std::string_view name);

// name.domain for a name without a dot; the name itself otherwise.
std::string withDomain(const std::string& name, const std::string& domain);

// Where a command runs: the label its lines carry, the host ssh connects to,
// and whether the connection goes through the management host.
struct Target {
  std::string label;
  std::string host;
  std::string port;   // empty: ssh's own
  bool viaJump = false;
};

// Every system of the -n lists and ranges once, with the domain applied, in
// the order first named, less those of --exclude; without any -n the
// management host itself. An error names the first refused list or system.
struct Targets {
  std::vector<Target> list;
  std::string error;
};
Targets targetsOf(const Request& request);

}  // namespace remote

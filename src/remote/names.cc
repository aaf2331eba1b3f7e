#include "remote/names.h"

#include <algorithm>
#include <cstdio>

namespace remote {

namespace {

bool isBlankOrControl(unsigned char c) { return c <= ' ' || c == 0x7f; }

}  // namespace

std::string refusalOfName(std::string_view name) {
  if (name.empty()) return "An empty system name is refused.";
  if (name.front() == '-')
    return "System name \"" + shownName(name) + "\" refused: ssh would read it as an option.";
  if (std::any_of(name.begin(), name.end(), [](char c) { return isBlankOrControl(static_cast<unsigned char>(c)); }))
    return "System name \"" + shownName(name) + "\" refused: it holds a blank or a control character.";
  return "";
}

std::string shownName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= ' ' && byte < 0x7f) {
      shown += c;
      continue;
    }
    char escaped[5];
    snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    shown += escaped;
  }
  return shown;
}

std::string withDomain(const std::string& name, const std::string& domain) {
  if (domain.empty() || name.find('.') != std::string::npos) return name;
  return name + "." + domain;
}

Targets targetsOf(const Request& request) {
  Targets targets;
  for (const std::string& given : request.names) {
    const std::string name = withDomain(given, request.domain);
    targets.error = refusalOfName(name);
    if (!targets.error.empty()) return Targets{{}, targets.error};
    const bool seen = std::any_of(targets.list.begin(), targets.list.end(),
                                  [&](const Target& t) { return t.host == name; });
    if (!seen) targets.list.push_back(Target{name, name, "", request.jump.has_value()});
  }
  if (targets.list.empty() && request.jump) {
    targets.list.push_back(Target{request.jump->host, request.jump->host, request.jump->port, false});
  }
  if (targets.list.empty()) targets.error = "No system to run on: name one with -n, -x mlist= or -H.";
  return targets;
}

}  // namespace remote

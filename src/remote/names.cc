/*
 * Turns the name lists of a request into the systems to connect to. targetsOf expands the included
 * lists and then the excluded ones through the same helper, which applies the domain before it
 * checks each name, so both sides are compared in their final form. What is left after exclusion
 * and removal of repeats becomes the target list. Any refusal drops the whole list and leaves only
 * the error.
 */
#include "remote/names.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "remote/ranges.h"
#include "runtime/messages.h"

namespace remote {

namespace {

// Bytes from 0x80 up pass, so a name in UTF-8 is not refused here.
bool isBlankOrControl(unsigned char c) { return c <= ' ' || c == 0x7f; }

// The names of each comma list or range, the domain applied, appended to
// names; the first refusal, if any.
std::string namesOf(const std::vector<std::string>& lists, const std::string& domain,
                    std::vector<std::string>& names) {
  for (const std::string& list : lists) {
    const Expansion expansion = expandNames(list);
    if (!expansion.error.empty()) return expansion.error;
    for (const std::string& given : expansion.names) {
      names.push_back(withDomain(given, domain));
      const std::string refusal = refusalOfName(names.back());
      if (!refusal.empty()) return refusal;
    }
    // expandNames bounds one list; this bounds the sum of them.
    if (names.size() > kMostNamesInAList) return formatted(tr("More than %zu systems named."), kMostNamesInAList);
  }
  return "";
}

}  // namespace

std::string refusalOfName(std::string_view name) {
  if (name.empty()) return tr("An empty system name is refused.");
  if (name.front() == '-')
    return formatted(tr("System name \"%s\" refused: ssh would read it as an option."), shownName(name).c_str());
  if (std::any_of(name.begin(), name.end(), [](char c) { return isBlankOrControl(static_cast<unsigned char>(c)); }))
    return formatted(tr("System name \"%s\" refused: it holds a blank or a control character."),
                     shownName(name).c_str());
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
    // Room for a backslash, the x, two hex digits and the closing zero: byte 27 becomes \x1b.
    char escaped[5];
    snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    shown += escaped;
  }
  return shown;
}

std::string withDomain(const std::string& name, const std::string& domain) {
  // A dot marks the name as already qualified: with domain "example.org", "web1" becomes
  // "web1.example.org" and "web1.lab" stays.
  if (domain.empty() || name.find('.') != std::string::npos) return name;
  return name + "." + domain;
}

Targets targetsOf(const Request& request) {
  std::vector<std::string> names;
  std::string error = namesOf(request.names, request.domain, names);
  std::vector<std::string> excluded;
  if (error.empty()) error = namesOf(request.excluded, request.domain, excluded);
  if (!error.empty()) return Targets{{}, error};
  const std::unordered_set<std::string> leftOut(excluded.begin(), excluded.end());
  std::unordered_set<std::string> seen;
  Targets targets;
  for (const std::string& name : names) {
    // insert reports false for a name met before, so a repeat keeps its first position.
    if (leftOut.contains(name) || !seen.insert(name).second) continue;
    targets.list.push_back(Target{name, name, "", request.jump.has_value()});
  }
  // The test is on names, not on targets.list: when --exclude removes all the named systems, the
  // command must not fall back to the management host.
  if (names.empty() && request.jump) {
    targets.list.push_back(Target{request.jump->host, request.jump->host, request.jump->port, false});
  }
  if (targets.list.empty())
    targets.error = names.empty() ? tr("No system to run on: name one with -n, -x mlist= or -H.")
                                  : tr("No system to run on: --exclude leaves out every system named.");
  return targets;
}

}  // namespace remote

#include "remote/request.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "remote/names.h"
#include "remote/ranges.h"
#include "remote/settings.h"
#include "runtime/messages.h"

namespace remote {

namespace {

constexpr std::string_view kSeparator = "--";

constexpr std::array<std::string_view, 12> kSubcommands = {
    "add", "analyze", "download", "get", "getdocument", "order",
    "remove", "set", "unset", "update", "reboot", "list"};

// Options whose value is a secret, or that only make sense with one: a
// command line is visible to every local user.
constexpr std::array<std::string_view, 4> kPasswordOptions = {"-p", "--password", "-l", "--rolepassword"};
constexpr std::array<std::string_view, 2> kRoleOptions = {"-r", "--rolename"};

constexpr std::array<std::string_view, 12> kValueOptions = {
    "-u", "--username", "-D", "--domain", "-H", "--hostname",
    "--exclude", "--parallel", "--timeout", "--max-failed", "--failed", "--results"};

constexpr const char* kPasswordRefusal = N_(
    "Option %s refused: a password on a command line is visible to every local user. "
    "Log in with an SSH key or through ssh-agent instead.");
constexpr const char* kRoleRefusal = N_(
    "Option %s refused: a role needs its password on the command line, where every local "
    "user can see it. Log in (-u) as a user who holds the authorization, with an SSH key "
    "or through ssh-agent.");

bool isOneOf(const auto& table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}

std::string format(const char* pattern, std::string_view option) {
  std::string text = pattern;
  text.replace(text.find("%s"), 2, option);
  return text;
}

ParsedRequest refused(std::string message) { return ParsedRequest{std::nullopt, std::move(message)}; }

// -H host[:port]: at most one colon, and a port of digits only.
std::optional<JumpHost> parseJumpHost(const std::string& value, std::string& error) {
  const size_t colon = value.find(':');
  JumpHost jump{value.substr(0, colon), colon == std::string::npos ? "" : value.substr(colon + 1)};
  if (colon != std::string::npos) {
    const bool digits = !jump.port.empty() && jump.port.size() <= 5 &&
                        std::all_of(jump.port.begin(), jump.port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(jump.port) < 1 || std::stoi(jump.port) > 65535) {
      error = formatted(tr("Option -H needs host[:port] with a port from 1 to 65535, not \"%s\"."),
                        shownName(value).c_str());
      return std::nullopt;
    }
  }
  error = refusalOfName(jump.host);
  if (!error.empty()) return std::nullopt;
  return jump;
}

std::string numberRefusal(std::string_view option, const std::string& value, int most) {
  return formatted(tr("Option %s needs a whole number from 1 to %d, not \"%s\"."), std::string(option).c_str(), most,
                   shownName(value).c_str());
}

// The client's own bounds and reports; false when option is none of them.
bool applyClientOption(Request& request, std::string_view option, const std::string& value, std::string& error) {
  int* number = nullptr;
  int most = kMostSeconds;
  if (option == "--parallel") {
    number = &request.limits.parallel;
    most = kMostParallel;
  } else if (option == "--timeout") {
    number = &request.limits.timeoutSeconds;
  } else if (option == "--max-failed") {
    number = &request.limits.maxFailed;
    most = static_cast<int>(kMostNamesInAList);
  } else if (option == "--failed" || option == "--results") {
    (option == "--failed" ? request.reports.failedFile : request.reports.resultsFile) = value;
    if (value.empty()) error = formatted(tr("Option %s needs a file name."), std::string(option).c_str());
    return true;
  } else if (option == "--exclude") {
    request.excluded.push_back(value);
    return true;
  } else {
    return false;
  }
  *number = wholeNumberFrom(value, most);
  if (*number == 0) error = numberRefusal(option, value, most);
  return true;
}

// Applies one option before the separator; returns an error or "".
std::string applyOption(Request& request, std::string_view option, const std::string& value) {
  std::string error;
  if (applyClientOption(request, option, value, error)) return error;
  if (option == "-u" || option == "--username") {
    if (value.empty() || value.front() == '-' || !refusalOfName(value).empty())
      return formatted(tr("Option %s needs a login name, not \"%s\"."), std::string(option).c_str(),
                       shownName(value).c_str());
    request.username = value;
  } else if (option == "-D" || option == "--domain") {
    const std::string domain = value.starts_with('.') ? value.substr(1) : value;
    error = refusalOfName(domain);
    if (!error.empty()) return error;
    request.domain = domain;
  } else {  // -H, --hostname
    request.jump = parseJumpHost(value, error);
  }
  return error;
}

bool takesValue(std::string_view word) {
  return isOneOf(kValueOptions, word);
}

// The index of the separator that ends the connection options; an option
// given without its value (the front end passes "--username" alone when it
// ends the command line) is followed directly by the only separator.
size_t separatorIndex(const std::vector<std::string>& words) {
  return std::find(words.begin() + 1, words.end(), kSeparator) - words.begin();
}

}  // namespace

ParsedRequest parseRequest(const std::vector<std::string>& words) {
  if (words.empty() || !isOneOf(kSubcommands, words[0]))
    return refused(words.empty() ? tr("No subcommand given.")
                                  : formatted(tr("Unknown subcommand \"%s\"."), shownName(words[0]).c_str()));
  Request request;
  request.subcommand = words[0];
  const size_t end = separatorIndex(words);
  if (end == words.size()) return refused(tr("Malformed request: no \"--\" after the connection options."));
  for (size_t i = 1; i < end; ++i) {
    const std::string_view option = words[i];
    // A value joined with "=" is still a secret, and never shown.
    const std::string_view name = option.starts_with("--") ? option.substr(0, option.find('=')) : option;
    if (isOneOf(kPasswordOptions, name)) return refused(format(kPasswordRefusal, name));
    if (isOneOf(kRoleOptions, option)) return refused(format(kRoleRefusal, option));
    if (option == "--trust" || option == "--gather") {
      (option == "--trust" ? request.trust : request.reports.gather) = true;
      continue;
    }
    if (!takesValue(option)) return refused(formatted(tr("Unknown option \"%s\"."), shownName(words[i]).c_str()));
    if (i + 1 == end) return refused(formatted(tr("Option %s needs a value."), std::string(option).c_str()));
    const std::string error = applyOption(request, option, words[++i]);
    if (!error.empty()) return refused(error);
  }
  size_t i = end + 1;
  for (; i + 1 < words.size() && words[i] == "-n"; i += 2) request.names.push_back(words[i + 1]);
  request.toolArgs.assign(words.begin() + static_cast<long>(i), words.end());
  return ParsedRequest{std::move(request), ""};
}

}  // namespace remote

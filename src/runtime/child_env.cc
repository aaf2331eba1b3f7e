/*
 * Prepares what a privileged child inherits by copying only the caller's entries that pass a
 * filter, and provides the descriptor and umask limits. The fixed PATH goes in first, and the
 * filter admits no other. The pointer array borrows the entries' own buffers.
 */
#include "runtime/child_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string_view>

namespace {

constexpr mode_t kPrivilegedUmask = 022;
constexpr const char* kPrivilegedPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

bool keepsWithoutSlash(std::string_view name) {
  return name == "TERM" || name == "LANG" || name.starts_with("LC_");
}

// A leading ':' only marks the rest as a file name for the C library: ":/x"
// is as absolute as "/x".
bool isPlainTimeZone(std::string_view value) {
  if (value.starts_with(":")) value.remove_prefix(1);
  return value.find("..") == std::string_view::npos && !value.starts_with("/");
}

bool keepForPrivilegedChild(std::string_view entry) {
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = entry.substr(0, eq);
  const std::string_view value = entry.substr(eq + 1);
  if (keepsWithoutSlash(name)) return value.find('/') == std::string_view::npos;
  if (name == "TZ") return isPlainTimeZone(value);
  return false;
}

}  // namespace

ChildEnvironment privilegedChildEnvironment(char* const* callerEnvironment) {
  ChildEnvironment env;
  env.entries.emplace_back(kPrivilegedPath);
  for (char* const* entry = callerEnvironment; entry != nullptr && *entry != nullptr; ++entry)
    if (keepForPrivilegedChild(*entry)) env.entries.emplace_back(*entry);
  // Pointers are taken only once the last entry is in: growth moves the strings, and a short one's
  // characters move with it.
  for (std::string& entry : env.entries) env.pointers.push_back(entry.data());
  env.pointers.push_back(nullptr);
  return env;
}

void closeDescriptorsAboveStderr() {
  if (close_range(3, UINT_MAX, 0) == 0) return;
  // Fallback when close_range fails: numbers are closed one by one, and unused ones merely give an
  // ignored error.
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) close(static_cast<int>(fd));
}

// The mask can only be read by setting it, hence two calls: 002 ends as 022, 077 stays 077.
void restrictPrivilegedUmask() { umask(umask(kPrivilegedUmask) | kPrivilegedUmask); }

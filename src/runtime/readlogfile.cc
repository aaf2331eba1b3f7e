#include "runtime/readlogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "config/auth.h"

FilterRule logFilter[] = {
    {"^$", filterEndIgnore},
    {"^$", filterIgnore},
    {"^This appears to be", filterStartIgnore},
    {"^Dryrun complete", filterIgnore},
    {"^Package not patched", filterStartIgnore},
    {"^Original package not installed", filterEndIgnore},
    {"^Original package not installed", filterIgnore},
    {"^No changes were made", filterIgnore},
    {"^Installation of <[^>]*> was successful", filterIgnore},
    {nullptr, filterError},
};

namespace {

// The log path named by the installer's last log line, until it is shown.
std::optional<std::string> logfile;

// The path comes from the installer's output, and a later log line arrives
// while the installer still runs with the privileged identity: the file is
// opened with the user's identity, as after the run.
int openAsUser(const std::string& path) {
  const bool raised = geteuid() != getuid();
  if (raised) authDropTemporarily();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int error = errno;
  if (raised) authAssumeSuperPowers();
  errno = error;
  return fd;
}

void showLogFile(const std::string& path) {
  const int fd = openAsUser(path);
  if (fd < 0) {
    perror(path.c_str());
    return;
  }
  filterfd(fd, logFilter);
}

}  // namespace

int filterLogFile(const char*, const char* capture) {
  const std::optional<std::string> remembered = std::exchange(logfile, std::nullopt);
  if (remembered) showLogFile(*remembered);
  if (capture != nullptr) logfile.emplace(capture);
  return 1;
}

#include "runtime/readlogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "config/auth.h"

const FilterRule logFilter[] = {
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

void showRememberedLogFile() {
  const std::optional<std::string> remembered = std::exchange(logfile, std::nullopt);
  if (remembered) showLogFile(*remembered);
}

// The log's pass is a pass of its own: a stretch it opens or closes leaves the
// installer's pass as it was.
bool filterLogFile(FilterPass&, const char*, const char* capture) {
  showRememberedLogFile();
  if (capture != nullptr) logfile.emplace(capture);
  return true;
}

#include "runtime/readlogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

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

void showLogFile(const std::string& path) {
  // The path comes from the installer's output: this process reads it as the user.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

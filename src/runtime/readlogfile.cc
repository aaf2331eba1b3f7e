#include "runtime/readlogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>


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

int filterLogFile(const char*, const char* capture) {
  const std::optional<std::string> remembered = std::exchange(logfile, std::nullopt);
  if (remembered) showLogFile(*remembered);
  if (capture != nullptr) logfile.emplace(capture);
  return 1;
}

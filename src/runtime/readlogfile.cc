#include "runtime/readlogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

const FilterRule logFilter[] = {
    {"^$", endHiddenStretch},
    {"^$", dropLine},
    {"^This appears to be", startHiddenStretch},
    {"^Dryrun complete", dropLine},
    {"^Package not patched", startHiddenStretch},
    {"^Original package not installed", endHiddenStretch},
    {"^Original package not installed", dropLine},
    {"^No changes were made", dropLine},
    {"^Installation of <[^>]*> was successful", dropLine},
    {nullptr, printLineToStderr},
};

namespace {

// The log path named by the installer's last log line, until it is shown.
// Global: the filter action that notes it and the caller that shows it after
// the installer has finished meet only here, across the child runner.
std::optional<std::string> logfile;

void showLogFile(const std::string& path) {
  // The path comes from the installer's output: this process reads it as the user.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(path.c_str());
    return;
  }
  filterStream(fd, logFilter);
}

}  // namespace

void showRememberedLogFile() {
  const std::optional<std::string> remembered = std::exchange(logfile, std::nullopt);
  if (remembered) showLogFile(*remembered);
}

// The log's pass is a pass of its own: a stretch it opens or closes leaves the
// installer's pass as it was.
bool rememberLogFile(FilterPass&, const char*, const char* capture) {
  showRememberedLogFile();
  if (capture != nullptr) logfile.emplace(capture);
  return true;
}

#include "runtime/readlogfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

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

void showRememberedLogFile(FilterPass& pass) {
  if (const std::optional<std::string> remembered = pass.takeLog()) showLogFile(*remembered);
}

// The log's pass is a pass of its own: a stretch it opens or closes leaves the
// installer's pass as it was.
bool rememberLogFile(FilterPass& pass, const char*, const char* capture) {
  showRememberedLogFile(pass);
  if (capture != nullptr) pass.rememberLog(capture);
  return true;
}

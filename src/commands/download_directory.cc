#include "commands/download_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "runtime/system_checks.h"

const char* downloadDirectory(const Invocation& invocation) {
  const char* given = lastOptionValue(invocation, 'd');
  const char* directory = given != nullptr ? given : invocation.config.get("fixwise.download.directory");
  checkAbsolute(directory);
  return directory;
}

DownloadPaths::DownloadPaths(const char* directory, const std::vector<std::string>& ids)
    : directory_(directory), ids_(ids), directoryFd_(open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

DownloadPaths::~DownloadPaths() {
  if (directoryFd_ >= 0) close(directoryFd_);
}

int DownloadPaths::openDirectory(const std::string& path) const {
  const char* name = path.c_str() + directory_.size() + 1;
  // Opened whole, a path the system refuses for its length is refused as
  // before; an ID that is an absolute path is not taken as one.
  if (directoryFd_ < 0 || path.size() >= PATH_MAX || name[0] == '/') return UpdatePaths::openDirectory(path);
  return openUpdateDirectoryAt(directoryFd_, name);
}

void DownloadPaths::form(size_t at, std::string* path) const {
  const std::string& id = ids_[ids_.size() - 1 - at];
  path->assign(directory_).append(1, '/').append(id);
}

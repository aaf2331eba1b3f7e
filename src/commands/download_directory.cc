#include "commands/download_directory.h"

#include "runtime/system_checks.h"

const char* downloadDirectory(const Invocation& invocation) {
  const char* given = lastOptionValue(invocation, 'd');
  const char* directory = given != nullptr ? given : invocation.config.get("fixwise.download.directory");
  checkAbsolute(directory);
  return directory;
}

void DownloadPaths::form(size_t at, std::string* path) const {
  const std::string& id = ids_[ids_.size() - 1 - at];
  path->assign(directory_).append(1, '/').append(id);
}

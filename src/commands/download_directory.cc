#include "commands/download_directory.h"

#include "runtime/system_checks.h"

const char* downloadDirectory(const Invocation& invocation) {
  const char* given = lastOptionValue(invocation, 'd');
  const char* directory = given != nullptr ? given : invocation.config.get("fixwise.download.directory");
  checkAbsolute(directory);
  return directory;
}

std::vector<std::string> downloadPaths(const char* directory, const std::vector<std::string>& ids) {
  std::vector<std::string> paths;
  for (const std::string& id : ids) paths.push_back(std::string(directory) + "/" + id);
  return paths;
}

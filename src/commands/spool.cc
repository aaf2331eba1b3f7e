/*
 * Settles which download directory applies and builds the paths of updates beneath it.
 */
#include "commands/spool.h"

#include "config/config.h"
#include "commands/invocation.h"
#include "runtime/system_checks.h"
#include "runtime/argv.h"

void downloadDirOption(const char** downloadDir, const char* arg) {
  // Each -d is forwarded, even one that a later -d replaces in downloadDir.
  appendOption(&forwardedArguments, 'd', arg);
  *downloadDir = arg;
}

const char* downloadDirectory(const char* given) {
  const char* directory = given != nullptr ? given : configGet("fixwise.download.directory");
  // The check below covers both sources, given and configured.
  checkAbsolute(directory);
  return directory;
}

std::vector<std::string> downloadPaths(const char* directory, const std::vector<std::string>& ids) {
  std::vector<std::string> paths;
  for (const std::string& id : ids) paths.push_back(std::string(directory) + "/" + id);
  return paths;
}

#include "commands/spool.h"

#include "config/config.h"
#include "frontend/mendor.h"
#include "runtime/util.h"

void spoolDirOption(const char** spooldir, const char* arg) {
  arglist_concat_opt_arg(&tool_args, 'd', arg);
  *spooldir = arg;
}

const char* spoolDirectory(const char* given) {
  const char* directory = given != nullptr ? given : configGet("fixwise.download.directory");
  checkAbsolute(directory);
  return directory;
}

std::vector<std::string> spoolPaths(const char* directory, const std::vector<std::string>& ids) {
  std::vector<std::string> paths;
  for (const std::string& id : ids) paths.push_back(std::string(directory) + "/" + id);
  return paths;
}

#include "commands/spool.h"

std::vector<std::string> spoolPaths(const char* directory, const char* const* ids) {
  std::vector<std::string> paths;
  for (; *ids != nullptr; ++ids) paths.push_back(std::string(directory) + "/" + *ids);
  return paths;
}

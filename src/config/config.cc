#include "config/config.h"

#include <strings.h>

#include <map>
#include <string>

#include "runtime/util.h"

// Placeholder configuration: only -C overrides are known.
namespace {
std::map<std::string, std::string>& overrides() {
  static std::map<std::string, std::string> table;
  return table;
}
}  // namespace

void configInit() {}

const char* configGet(const char* name) {
  auto it = overrides().find(name);
  if (it == overrides().end())
    fatal(kExitFailure, tr("Internal error:  attempt to retrieve undefined parameter %s\n"), name);
  return it->second.c_str();
}

void configSet(const char* name, const char* value) { overrides()[name] = value; }

int configGetBoolean(const char* name) { return strcasecmp(configGet(name), "true") == 0; }

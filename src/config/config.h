// Configuration parameters: defaults under /usr/lib/patch, the administrator's
// settings in /etc/patch, and -C overrides, resolved through host,
// operating-system and plain keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

// name=value assignments laid over the settings for one lookup, newest last.
using ConfigOverrides = std::vector<std::pair<std::string, std::string>>;

void configInit();
const char* configGet(const char* name);  // never null: undefined ends the process
void configSet(const char* name, const char* value);
bool configGetBoolean(const char* name);
// As configGet with the overrides laid over the settings (as the analysis
// service sees its -C options); null when the parameter is undefined.
const char* configFind(const char* name, const ConfigOverrides& overrides);
// A value handed out by configGet or configFind that came from the secrets
// file is recorded as secret (runtime/secrets.h); -C overrides are not secret.

// The files configInit reads; configInit uses the system's.
struct ConfigFiles {
  const char* defaultsRoot;  // every defaultsName at any depth below it
  const char* defaultsName;
  const char* settings;      // required
  const char* secrets;       // read with the privileged identity, optional
};
void configInitFrom(const ConfigFiles& files);

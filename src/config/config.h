// Configuration parameters: defaults under /usr/lib/patch, the administrator's
// settings in /etc/patch, and -C overrides, resolved through host,
// operating-system and plain keys.
#pragma once

void configInit();
const char* configGet(const char* name);  // never null: undefined ends the process
void configSet(const char* name, const char* value);
bool configGetBoolean(const char* name);

// The files configInit reads; configInit uses the system's.
struct ConfigFiles {
  const char* defaultsRoot;  // every defaultsName at any depth below it
  const char* defaultsName;
  const char* settings;      // required
  const char* secrets;       // read with the privileged identity, optional
};
void configInitFrom(const ConfigFiles& files);

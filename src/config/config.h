// Configuration parameters: defaults under /usr/lib/patch, the administrator's
// settings in /etc/patch, and -C overrides, resolved through host,
// operating-system and plain keys.
#pragma once

void configInit();
const char* configGet(const char* name);  // never null: undefined ends the process
void configSet(const char* name, const char* value);
int configGetBoolean(const char* name);

// The installed-update inventory of the host, from its report tool.
#pragma once

#include "updates/inventory.h"

// Runs the report tool ("instlist -p") with the caller's current identity
// and parses its output as it comes. A line that breaks the grammar, a report
// that cannot be started or read whole, or whose tool does not exit 0, ends
// the process with status 127.
Inventory& loadInstalled();
// As loadInstalled, with the report tool at path, into inventory.
void loadInstalledFromProgram(const char* path, Inventory& inventory);

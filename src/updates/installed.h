// The installed-update inventory: the host's installed-revision report
// ("instlist -p"), parsed line by line with a strict grammar into one record
// per installed update, in report order.
#pragma once

#include <cstdio>

#include "updates/inventory.h"

// Runs the report tool with the caller's current identity and parses its
// output. A line that breaks the grammar, or a report that cannot be started
// or read whole, or whose tool does not exit 0, ends the process with status 127.
Inventory& loadInstalled();
// As loadInstalled, with the report program at path (argument 0 "instlist").
void loadInstalledFromProgram(const char* path, Inventory& inventory);
// The parser on its own: appends the records of the report text read from
// stream. Returns false when the text could not be read whole (errno tells
// why); a grammar error ends the process.
bool loadInstalledFrom(FILE* stream, Inventory& inventory);

// The installed-update inventory: the host's installed-revision report
// ("instlist -p"), parsed line by line with a strict grammar into one record
// per installed update, in report order. The command that needs it runs the
// tool and hands its output over.
#pragma once

#include <cstdio>

#include "updates/inventory.h"

// Parses the report text read from stream, appending its records. A line
// that breaks the grammar is an error (status 127) saying what was expected;
// so is a text that could not be read whole, with the system's error after
// source, the name of the stream.
UpdateStatus readInstalled(FILE* stream, const char* source, Inventory& inventory);

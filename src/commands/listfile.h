// Line-oriented list files (-x mlist=, -x idlist=).
#pragma once

#include <functional>

#include "platform/regcmp.h"

// Calls onLine for each line of the file, read in pieces of at most 999
// bytes, each cut at its first newline; of a longer line only the first piece
// counts, so that what a long comment holds never becomes a line of its own.
// A file that cannot be read ends the process with the system's error after
// the path and status 126.
void forEachListLine(const char* path, const std::function<void(const char*)>& onLine);

// Compiles one of the fixed list-file patterns; a failure is an internal error.
const sysv::CompiledPattern* compileListPattern(const char* pattern);

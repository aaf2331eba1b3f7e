// Output filters: a tool's lines, read in pieces of at most 999 bytes, are
// matched against the rows of a table in order until an action consumes them.
#pragma once

#include "platform/regcmp.h"

// A filter action: nonzero consumes the line, zero lets later rows see it.
using FilterAction = int (*)(const char* line, const char* capture);

struct FilterRule {
  const char* pattern;  // null marks the last row, whose action is the default
  FilterAction action;
  const sysv::CompiledPattern* compiled = nullptr;  // set on first use, kept for the process
};

// Reads fd line by line (999-byte pieces) through the table; closes fd. A
// pattern that does not compile ends the process with status 127 when the
// first line reaches its row.
void filterfd(int fd, FilterRule* table);

int filterIgnore(const char* line, const char* capture);
int filterPrint(const char* line, const char* capture);
int filterError(const char* line, const char* capture);
int filterStartIgnore(const char* line, const char* capture);
int filterEndIgnore(const char* line, const char* capture);
// Shows the remembered log file, if any, through the log table (its lines go
// to standard error), then remembers the capture. Called with two nulls after
// the installer has finished, it only shows and forgets the remembered log.
int filterLogFile(const char* line, const char* capture);

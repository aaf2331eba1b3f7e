// The pieces of the remove subcommand, shared by its source files.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/argv.h"
#include "runtime/util_filter.h"
#include "updates/installed.h"

namespace removal {

// Parameter flags, read once when the subcommand starts.
extern bool showTags;             // fixwise.internal.statustags
extern bool useTransitionalFlag;  // fixwise.internal.transitional
extern bool enableCancel;         // fixwise.cancel.enable

// Shared with the cancel reader thread.
extern std::atomic<bool> cancelRequested;
extern std::atomic<const char*> updateInProgress;  // null until the first update begins

// Starts the thread that watches standard input for a cancel line.
void startCancelDetector();
// Reads fd line by line until end of input or the first cancel line.
void detectCancel(int fd);

int removeOne(const char* id);

// The remover's standard output and standard error.
extern const FilterRule removeOutFilter[];
extern const FilterRule removeErrFilter[];

// The removal order: -q.
int getResolveRemoveList();

}  // namespace removal

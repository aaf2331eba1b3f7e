// The pieces of the remove subcommand, shared by its source files.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/argv.h"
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

// The removal order: -q.
int getResolveRemoveList();
// Writes the order for ids, taken in the order given, and a "not installed"
// line for each that is not; returns whether all of them were installed.
bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out);

}  // namespace removal

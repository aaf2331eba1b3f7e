// The pieces of the remove subcommand, shared by its source files.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/argv.h"
#include "runtime/filter_pass.h"

namespace removal {

// One run of removals: the parameters read when the subcommand starts and
// the count for the progress lines.
struct RemovalRun {
  bool showTags = false;       // fixwise.internal.statustags
  bool transitional = false;   // fixwise.internal.transitional: the remover's -t
  int listSize = 0;            // the updates named
  int processed = 0;           // updates whose step has finished; counted only with tags
};

// Process-wide because the cancel reader thread shares them, and it may
// still read them while the process exits.
extern std::atomic<bool> cancelRequested;
extern std::atomic<const char*> updateInProgress;  // null until the first update begins

// Makes id the update the cancel reader names, from a copy that lives as
// long as the process.
void noteUpdateInProgress(const char* id);

// Starts the thread that watches standard input for a cancel line.
void startCancelDetector();
// Reads fd line by line until end of input or the first cancel line.
void detectCancel(int fd);

int removeOne(RemovalRun& run, const char* id);

// The remover's standard output and standard error.
extern const FilterRule removeOutFilter[];
extern const FilterRule removeErrFilter[];

// The removal order: -q.
int printGivenRemovalOrder(const std::vector<std::string>& givenIds);

}  // namespace removal

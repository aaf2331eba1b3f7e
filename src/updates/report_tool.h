// The report tool, run with the identity the process has at the moment, its
// standard output on a pipe and its standard error the program's own.
#pragma once

#include <sys/types.h>

#include <cstdio>

struct ReportTool {
  pid_t pid;
  FILE* output;
  int* execFailed;  // shared with the child: set when the tool could not be executed
};

// Starts the tool at path as "instlist -p"; a failure to start it ends the
// process with the system's error and status 127.
ReportTool startReportTool(const char* path);
// Closes the output and waits for the tool; returns its raw wait status. A
// tool that could not be executed (the child said why) ends the process with
// status 127.
int finishReportTool(const ReportTool& report);

// The exits that end the process.
#pragma once

#include <cstdarg>

#include "runtime/messages.h"

// Makes failed allocations (operator new) end the process with status 127
// and the system's message, instead of throwing.
void installAllocationFailureHandler();
// What every failed allocation ends with: the system's message for ENOMEM and
// status 127, written without allocating.
[[noreturn]] void fatalOutOfMemory();

// Writes the formatted message (when format is not null) and a newline to
// standard error, then exits with the status.
[[noreturn]] void fatal(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void vfatal(int status, const char* format, va_list args);
// perror(text), then exit with the status; the text (a path or a name, often
// the caller's) is shown with secrets masked and control characters escaped.
[[noreturn]] void fatalPerror(int status, const char* text);
// Every error exit ends here: exit with the status.
[[noreturn]] void endProcess(int status);
// Called with each error message, masked, just before its exit; one watcher
// at a time, null for none. The record of a change notes why the run ended.
void setFatalMessageWatcher(void (*watcher)(const char* message));
#ifdef MENDOR_FATAL_HOOK
// Fuzz builds only: called by endProcess before it exits, so that a fuzz target
// can leave by an exception and go on with the next input.
extern void (*fatalHook)(int status);
#endif

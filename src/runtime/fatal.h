// Exit statuses, message lookup and the exits that end the process.
#pragma once

#include <libintl.h>

#include <cstdarg>

// Exit statuses of the whole program.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;        // a tool, an authorization, a privilege switch, a config file
constexpr int kExitNoFixwise = 124;    // a required program of the analysis product is missing
constexpr int kExitBadMetadata = 125;  // malformed update metadata
constexpr int kExitSyntax = 126;       // command-line error
constexpr int kExitInternal = 127;     // internal or environment error

// Looks a user-visible text up in the message catalogue.
inline const char* tr(const char* msgid) { return gettext(msgid); }

// Marks a text of a table for the catalogue template; tr() looks it up where
// the table is read.
constexpr const char* N_(const char* msgid) { return msgid; }

// Makes failed allocations (operator new) end the process with status 127
// and the system's message, instead of throwing.
void installAllocationFailureHandler();

// Writes the formatted message (when format is not null) and a newline to
// standard error, then exits with the status.
[[noreturn]] void fatal(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void vfatal(int status, const char* format, va_list args);
// perror(text), then exit with the status.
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

// Runtime helpers shared by every subsystem: error exits and allocation,
// child processes with filtered output, and small system helpers.
#pragma once

#include <libintl.h>
#include <sys/types.h>

#include <cstdarg>

#include <string>
#include <vector>

#include "platform/regcmp.h"
#include "runtime/argv.h"

// Exit statuses of the whole program.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;        // a tool, an authorization, a privilege switch, a config file
constexpr int kExitNoFixwise = 124;    // a required program of the analysis product is missing
constexpr int kExitBadMetadata = 125;  // malformed update metadata
constexpr int kExitSyntax = 126;       // command-line error
constexpr int kExitInternal = 127;     // internal or environment error

// Looks a user-visible text up in the message catalogue.
inline const char* tr(const char* msgid) { return gettext(msgid); }

// ---- Error exits and allocation ------------------------------------------

// Never return null: running out of memory ends the process with status 127.
void* safeMalloc(int size);
char* safeStrdup(const char* s);
char* safeStrndup(const char* s, int max);

// Makes failed C++ allocations (operator new) end the process the way
// safeMalloc does, instead of throwing.
void installAllocationFailureHandler();

// Writes the formatted message (when format is not null) and a newline to
// standard error, then exits with the status.
[[noreturn]] void fatal(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void vfatal(int status, const char* format, va_list args);
// perror(text), then exit with the status.
[[noreturn]] void fatal_perror(int status, const char* text);
// Every error exit ends here: exit with the status.
[[noreturn]] void endProcess(int status);
#ifdef MENDOR_FATAL_HOOK
// Fuzz builds only: called by endProcess before it exits, so that a fuzz target
// can leave by an exception and go on with the next input.
extern void (*fatalHook)(int status);
#endif

// ---- Child processes and output filters ----------------------------------

// A filter action: nonzero consumes the line, zero lets later rows see it.
using FilterAction = int (*)(const char* line, const char* capture);

struct FilterRule {
  const char* pattern;  // null marks the last row, whose action is the default
  FilterAction action;
  const sysv::CompiledPattern* compiled = nullptr;  // set on first use, kept for the process
};

// Runs path with argv (argv[0] first); returns the exit code (bits 8..15 of the
// wait status), so a signal death gives 0: see runlStatus for the raw status.
int runl(const char* path, const std::vector<std::string>& argv);
// As runl, but returns the raw wait status.
int runlStatus(const char* path, const std::vector<std::string>& argv);
// Whether a raw wait status is an exit with code 0. A program ended by a
// signal never succeeded, whatever runl's exit code says.
bool programSucceeded(int rawStatus);
// Runs path with the words, filtering standard output and/or standard error
// through the tables (null: not filtered); returns the raw wait status.
int runlFilter(FilterRule* outTable, FilterRule* errTable, const char* path,
               const std::vector<std::string>& argv);
int arglist_runFilter(FilterRule* outTable, FilterRule* errTable, const char* path,
                      const Arglist& args);
// Waits for a started program; returns the raw wait status.
int waitForProgram(pid_t pid);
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

// ---- System helpers -------------------------------------------------------

std::string mktmpdir();                 // a new directory under /var/tmp
void rmrf(const std::string& path);     // returns only when removal succeeded
int numzones();                         // zone count reported by the listing tool
void checkZoneCompatibility();          // returns only on a host without local zones
void checkFixwise(const char* program); // returns only when program is executable (else 124)
int cim_client_available(const char* program);
void checkAbsolute(const char* path);   // returns only when path begins with "/" (else 126)
// Splits "base-revision" at the first dash: returns the base and stores the
// revision. file names the source of the ID for the message, or is null.
std::string splitid(const char* file, const std::string& id, int* revision);

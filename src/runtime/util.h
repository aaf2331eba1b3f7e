// Runtime helpers shared by every subsystem: error exits and allocation,
// child processes with filtered output, and small system helpers.
#pragma once

#include <sys/types.h>

#include <cstdarg>

#include <string>
#include <vector>

#include "runtime/argv.h"

#include "runtime/child.h"
#include "runtime/fatal.h"
#include "runtime/util_filter.h"

// ---- System helpers -------------------------------------------------------

std::string mktmpdir();                 // a new directory under /var/tmp
void rmrf(const std::string& path);     // returns only when removal succeeded
void checkFixwise(const char* program); // returns only when program is executable (else 124)
int cim_client_available(const char* program);
void checkAbsolute(const char* path);   // returns only when path begins with "/" (else 126)
// Splits "base-revision" at the first dash: returns the base and stores the
// revision. file names the source of the ID for the message, or is null.
std::string splitid(const char* file, const std::string& id, int* revision);

// The installer's log file: remembered when the installer names it and shown,
// through its own filter table, when the next log line arrives or the run ends.
#pragma once

#include "runtime/filter_pass.h"

// The table a remembered log file passes through: its lines go to standard
// error except empty lines, the installer's routine lines and the hidden
// stretches that open at "This appears to be" or "Package not patched".
extern const FilterRule logFilter[];

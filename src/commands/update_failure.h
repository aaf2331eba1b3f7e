// Where an error of the updates layer ends the process: its message and
// status, as the command's own.
#pragma once

#include "runtime/fatal.h"
#include "updates/update_error.h"

[[noreturn]] inline void fatalUpdateError(const UpdateError& error) { fatal(error.status, "%s", error.message.c_str()); }

inline void endOnUpdateError(const UpdateStatus& status) {
  if (status) fatalUpdateError(*status);
}

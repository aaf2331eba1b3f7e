// The parameter tool as run by get, set and unset.
#pragma once

#include "runtime/argv.h"

// "fxwsetup", then for each operand in command-line order the flag ("-@",
// "-=" or "-!") and the operand.
Arglist parameterToolArglist(char flag, int argc, char** argv);

// Whose identity the tool runs with: the invoking user's, or the privileged
// one, taken back for the run and given up for good afterwards.
enum class ToolIdentity { user, privileged };

// Checks that the tool is installed (124) and runs it once without filters.
// Returns 0 or 1.
int parameterToolExecute(char flag, int argc, char** argv, ToolIdentity identity);

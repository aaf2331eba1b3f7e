// The parameter tool as run by get, set and unset.
#pragma once

#include "runtime/argv.h"

// "fxwsetup", then for each operand in command-line order the flag ("-@",
// "-=" or "-!") and the operand.
Arglist parameterToolArglist(char flag, int argc, char** argv);

// Checks that the tool is installed (124) and runs it once without filters;
// with privileged set, with the privileged identity, given up for good
// afterwards. Returns 0 or 1.
int parameterToolExecute(char flag, int argc, char** argv, bool privileged);

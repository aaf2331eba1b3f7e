// The parameter tool as run by get, set and unset.
#pragma once

#include <string>
#include <vector>

#include "runtime/identity.h"

// "fxwsetup", then for each operand in command-line order the flag ("-@",
// "-=" or "-!") and the operand.
std::vector<std::string> parameterToolArguments(char flag, int argc, char** argv);

// Checks that the tool is installed (124) and runs it once without filters, with
// the identity given; after it the way back is given up for good.
// Returns 0 or 1.
int parameterToolExecute(char flag, int argc, char** argv, Identity identity);

// The download directory and the paths of named updates in it, shared by add,
// order and the analysis service.
#pragma once

#include <string>
#include <vector>

#include "commands/invocation.h"

// The directory given with the last -d, else the configured one; a relative
// one ends the process with status 126.
const char* downloadDirectory(const Invocation& invocation);

// One path "directory/ID" per ID, in the order of the list.
std::vector<std::string> downloadPaths(const char* directory, const std::vector<std::string>& ids);

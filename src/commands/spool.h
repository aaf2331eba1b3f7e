// The paths of named updates in the download directory, shared by add and order.
#pragma once

#include <string>
#include <vector>

// One path "directory/ID" per ID of the null-terminated list, in its order.
std::vector<std::string> spoolPaths(const char* directory, const char* const* ids);

// The download directory and the paths of named updates in it, shared by add,
// order and the analysis service.
#pragma once

#include <string>
#include <vector>

// -d: forwarded on remote delegation and kept in downloadDir; a later -d
// replaces an earlier one.
void downloadDirOption(const char** downloadDir, const char* arg);

// The directory given with -d, else the configured one; a relative one ends
// the process with status 126.
const char* downloadDirectory(const char* given);

// One path "directory/ID" per ID, in the order of the list.
std::vector<std::string> downloadPaths(const char* directory, const std::vector<std::string>& ids);

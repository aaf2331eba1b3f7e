// The primitives of temporary directories, with the fixed paths they use made
// explicit for the unit tests; the program goes through TemporaryDirectory.
#pragma once

#include <string>

std::string makeTemporaryDirectory();      // a new directory under /var/tmp
void removeTree(const std::string& path);  // returns only when removal succeeded
std::string makeTemporaryDirectoryUnder(const char* root);
void removeTreeWith(const char* rmProgram, const std::string& path);

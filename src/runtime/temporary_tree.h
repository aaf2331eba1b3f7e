// The primitives of temporary directories, with the fixed paths they use made
// explicit for the unit tests; the program goes through TemporaryDirectory.
#pragma once

#include <string>

std::string makeTemporaryDirectory();      // a new directory under /var/tmp
bool removeTree(const std::string& path);  // rm -rf; whether it succeeded
std::string makeTemporaryDirectoryUnder(const char* root);
bool removeTreeWith(const char* rmProgram, const std::string& path);

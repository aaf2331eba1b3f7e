// The primitives of temporary directories, with the fixed paths they use made
// explicit for the unit tests; the program goes through TemporaryDirectory.
#pragma once

#include <string>

std::string mktmpdir();              // a new directory under /var/tmp
void rmrf(const std::string& path);  // returns only when removal succeeded
std::string mktmpdirUnder(const char* root);
void rmrfWith(const char* rmProgram, const std::string& path);

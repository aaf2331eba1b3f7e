// The system helpers with the fixed paths they use made explicit. The program
// always goes through the public helpers of util.h, which pass the fixed
// paths; the unit tests pass their own.
#pragma once

#include <string>

std::string mktmpdirUnder(const char* root);
void rmrfWith(const char* rmProgram, const std::string& path);

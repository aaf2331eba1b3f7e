// What a child program inherits: a fixed environment and a mask of at least
// 022 for programs run with the privileged identity, and no descriptors
// beyond the standard three.
#pragma once

#include <string>
#include <vector>

struct ChildEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;  // into entries, null-terminated
};

// PATH fixed; TERM, LANG and LC_* kept when free of '/'; TZ kept when free of
// ".." and not absolute; nothing else.
ChildEnvironment privilegedChildEnvironment(char* const* callerEnvironment);

void closeDescriptorsAboveStderr();

// Adds 022 to the file-creation mask: a program with the privileged identity
// must not create files others can write because the caller asked for a lax
// mask; a stricter mask of the caller's is kept.
void restrictPrivilegedUmask();

// Checks that end the process when a required program or path is not as asked.
#pragma once

void requireExecutable(const char* program);  // returns only when program is executable (else 124)
bool remoteClientAvailable(const char* program);
void checkAbsolute(const char* path);     // returns only when path begins with "/" (else 126)

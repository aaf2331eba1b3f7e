// Small files read whole in as few reads as the system allows.
#pragma once

#include <sys/stat.h>

#include <string>

// Appends what is left of the file open at fd to text; info is the file's
// fstat. A regular file read up to the size fstat gave is known to be whole
// once a read asked for more comes short, without one more read to find its
// end; any other file is read until a read gives nothing. False on a read
// error (errno tells it), what was read before it appended.
bool readWholeFile(int fd, const struct stat& info, std::string& text);

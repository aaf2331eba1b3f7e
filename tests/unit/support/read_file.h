// Reads back what a test wrote to a temporary stream, and closes it.
#pragma once

#include <cstdio>
#include <string>

inline std::string readAll(FILE* file) {
  std::string text;
  rewind(file);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  fclose(file);
  return text;
}

// Output filters: a tool's lines, read in pieces of at most 999 bytes, are
// matched against the rows of a table in order until an action consumes them.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/fatal.h"
#include "runtime/util_filter.h"

namespace {

constexpr int kLineBufferSize = 1000;  // each read yields at most 999 bytes

// Nonzero while a hidden stretch is open; every pass of filterfd clears it.
int ignoring = 0;

const sysv::CompiledPattern& compiledPattern(FilterRule& row) {
  if (row.compiled == nullptr) {
    row.compiled = sysv::regcmp(row.pattern);
    if (row.compiled == nullptr) fatal(kExitInternal, tr("Bad filter \"%s\""), row.pattern);
  }
  return *row.compiled;
}

void doFilter(FilterRule* table, const char* line) {
  char capture[sysv::kCaptureSize];
  capture[0] = '\0';  // rows without a result-0 group leave it unset
  FilterRule* row = table;
  for (; row->pattern != nullptr; ++row) {
    if (!sysv::regex(compiledPattern(*row), line, capture)) continue;
    if (row->action(line, capture) != 0) return;
  }
  row->action(line, nullptr);
}

}  // namespace

void filterfd(int fd, FilterRule* table) {
  ignoring = 0;
  FILE* stream = fdopen(fd, "r");
  if (stream == nullptr) fatalPerror(kExitInternal, "fdopen");
  char line[kLineBufferSize];
  while (fgets(line, sizeof line, stream) != nullptr) {
    if (char* newline = strchr(line, '\n')) *newline = '\0';
    doFilter(table, line);
  }
  fclose(stream);
}

int filterIgnore(const char*, const char*) { return 1; }

int filterPrint(const char* line, const char*) {
  if (ignoring == 0) printf("%s\n", line);
  return 1;
}

int filterError(const char* line, const char*) {
  if (ignoring == 0) fprintf(stderr, "%s\n", line);
  return 1;
}

int filterStartIgnore(const char*, const char*) {
  ignoring = 1;
  return 0;
}

int filterEndIgnore(const char*, const char*) {
  ignoring = 0;
  return 0;
}

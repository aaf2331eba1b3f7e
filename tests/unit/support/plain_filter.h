// The output filters applied the plain way, against which the pass is
// compared: lines read with fgets into a buffer of 1000 bytes, every row
// decided by its regular expression, and the pass itself, as a program
// runs it; each showing the log its pass remembers at the end.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/regcmp.h"
#include "runtime/filter_pass.h"
#include "runtime/readlogfile.h"

namespace testsupport {

// The table's patterns, compiled once a process and kept, as the dialect
// keeps its compiled patterns.
inline const std::vector<const sysv::CompiledPattern*>& compiledRows(const FilterRule* table) {
  static auto* const known = new std::map<const FilterRule*, std::vector<const sysv::CompiledPattern*>>;
  std::vector<const sysv::CompiledPattern*>& compiled = (*known)[table];
  if (compiled.empty())
    for (const FilterRule* row = table; row->pattern != nullptr; ++row) compiled.push_back(sysv::regcmp(row->pattern));
  return compiled;
}

inline void plainPass(int fd, const FilterRule* table) {
  FilterPass pass(table);  // used only for its hidden-stretch state
  const std::vector<const sysv::CompiledPattern*>& compiled = compiledRows(table);
  FILE* stream = fdopen(fd, "r");
  char line[1000];
  while (fgets(line, sizeof line, stream) != nullptr) {
    if (char* newline = strchr(line, '\n')) *newline = '\0';
    char capture[sysv::kCaptureSize];
    const FilterRule* row = table;
    for (; row->pattern != nullptr; ++row)
      if (sysv::regex(*compiled[row - table], line, capture) && row->action(pass, line, capture)) break;
    if (row->pattern == nullptr) row->action(pass, line, nullptr);
  }
  fclose(stream);
  showRememberedLogFile(pass);
}

inline void fastPass(int fd, const FilterRule* table) {
  FilterPass pass(table);
  filterStream(fd, pass);
  showRememberedLogFile(pass);
}

}  // namespace testsupport

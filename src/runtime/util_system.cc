// Placeholder system helpers: the full helpers come later.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/util.h"

std::string mktmpdir() { fatal(kExitInternal, "mktmpdir: not available yet"); }
void rmrf(const std::string&) {}
int numzones() { return 1; }
void checkZoneCompatibility() {}
void checkFixwise(const char*) {}
int cim_client_available(const char* program) { return access(program, X_OK) == 0; }
void checkAbsolute(const char* path) {
  if (path[0] != '/') fatal(kExitSyntax, tr("%s:  not an absolute path"), path);
}
std::string splitid(const char*, const std::string& id, int* revision) {
  const size_t dash = id.find('-');
  *revision = dash == std::string::npos ? 0 : atoi(id.c_str() + dash + 1);
  return id.substr(0, dash);
}

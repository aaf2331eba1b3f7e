// System helpers: private temporary directories and their removal, tool
// presence checks, absolute paths and update ID splitting.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/util.h"
#include "runtime/util_internal.h"

namespace {

// The counter grows by 2, so 500 names are tried.
constexpr int kTmpCounterEnd = 1000;
constexpr int kTmpCounterStep = 2;

// The revision after the dash, read as atoi reads it (leading digits, else 0),
// without overflowing.
int revisionOf(const char* text) {
  const long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::string mktmpdirUnder(const char* root) {
  const long pid = static_cast<long>(getpid());
  for (int counter = 0; counter < kTmpCounterEnd; counter += kTmpCounterStep) {
    const std::string path =
        std::string(root) + "/patchsort." + std::to_string(pid) + "." + std::to_string(counter);
    if (mkdir(path.c_str(), 0755) == 0) return path;
  }
  fatal(kExitInternal, tr("%s: can't create temporary directory"), root);
}

std::string mktmpdir() { return mktmpdirUnder(paths::kTemporaryRoot); }

// A removal ended by a signal fails as an exit code other than 0 does.
void rmrfWith(const char* rmProgram, const std::string& path) {
  if (!programSucceeded(runTool({.path = rmProgram, .words = {"rm", "-rf", path}})))
    fatal(kExitInternal, tr("%s: rm -rf failed"), path.c_str());
}

void rmrf(const std::string& path) { rmrfWith(paths::kRm, path); }

void checkFixwise(const char* program) {
  if (access(program, X_OK) != 0)
    fatal(kExitNoFixwise, "%s", tr("This command requires Fixwise, but Fixwise is not installed."));
}

int cim_client_available(const char* program) { return access(program, X_OK) == 0 ? 1 : 0; }

void checkAbsolute(const char* path) {
  if (path[0] != '/') fatal(kExitSyntax, tr("%s:  not an absolute path"), path);
}

std::string splitid(const char* file, const std::string& id, int* revision) {
  const size_t dash = id.find('-');
  if (dash == std::string::npos) {
    if (file != nullptr) fatal(kExitBadMetadata, tr("%s: Bad update ID %s"), file, id.c_str());
    fatal(kExitInternal, tr("Bad update ID \"%s\""), id.c_str());
  }
  *revision = revisionOf(id.c_str() + dash + 1);
  return id.substr(0, dash);
}

// System helpers: private temporary directories and their removal, tool
// presence checks and absolute paths.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/system_checks.h"
#include "runtime/util_internal.h"

namespace {

// The counter grows by 2, so 500 names are tried.
constexpr int kTmpCounterEnd = 1000;
constexpr int kTmpCounterStep = 2;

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

bool cimClientAvailable(const char* program) { return access(program, X_OK) == 0; }

void checkAbsolute(const char* path) {
  if (path[0] != '/') fatal(kExitSyntax, tr("%s:  not an absolute path"), path);
}

// Private temporary directories under /var/tmp and their removal.
#include "runtime/temporary_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"

namespace {

// The counter grows by 2, so 500 names are tried.
constexpr int kTmpCounterEnd = 1000;
constexpr int kTmpCounterStep = 2;

}  // namespace

std::string makeTemporaryDirectoryUnder(const char* root) {
  const long pid = static_cast<long>(getpid());
  for (int counter = 0; counter < kTmpCounterEnd; counter += kTmpCounterStep) {
    const std::string path =
        std::string(root) + "/patchsort." + std::to_string(pid) + "." + std::to_string(counter);
    if (mkdir(path.c_str(), 0755) == 0) return path;
  }
  fatal(kExitInternal, tr("%s: can't create temporary directory"), root);
}

std::string makeTemporaryDirectory() { return makeTemporaryDirectoryUnder(paths::kTemporaryRoot); }

// A removal ended by a signal fails as an exit code other than 0 does.
bool removeTreeWith(const char* rmProgram, const std::string& path) {
  return programSucceeded(runTool({.path = rmProgram, .words = {"rm", "-rf", path}}));
}

bool removeTree(const std::string& path) { return removeTreeWith(paths::kRm, path); }

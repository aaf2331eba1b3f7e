#include "runtime/temporary_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "runtime/fatal.h"
#include "runtime/temporary_tree.h"

namespace {

// The directories still in use, each with the process that made it: only
// that process removes it on its way out, not a forked child that exits.
struct Pending {
  std::string path;
  pid_t owner;
  bool (*remove)(const std::string& path);
};

// Never destroyed: the exit handler may run after static destructors.
std::vector<Pending>& pending() {
  static auto* directories = new std::vector<Pending>;
  return *directories;
}

// On the way out nothing is left to report a failed removal to.
void removeLeftovers() {
  const std::vector<Pending> left = std::exchange(pending(), {});
  for (const Pending& dir : left)
    if (dir.owner == getpid()) dir.remove(dir.path);
}

void track(const std::string& path, const TreeHandlers& handlers) {
  static const bool handlerInstalled = std::atexit(removeLeftovers) == 0;
  if (!handlerInstalled) fatal(kExitInternal, "%s", tr("atexit failed"));
  pending().push_back({path, getpid(), handlers.remove});
}

void untrack(const std::string& path) {
  std::erase_if(pending(), [&](const Pending& dir) { return dir.path == path; });
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(TreeHandlers{makeTemporaryDirectory, removeTree}) {}

TemporaryDirectory::TemporaryDirectory(const TreeHandlers& handlers) : handlers_(handlers), path_(handlers.make()) {
  track(path_, handlers_);
}

TemporaryDirectory::~TemporaryDirectory() {
  untrack(path_);
  if (!handlers_.remove(path_)) fatal(kExitInternal, tr("%s: rm -rf failed"), path_.c_str());
}

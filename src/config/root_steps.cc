#include "config/root_steps.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/identity.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/temporary_tree.h"

namespace {

constexpr int kRemovalDescriptors = 16;

template <typename Step>
auto withPrivilege(Step step) {
  raisePrivilege();
  const auto result = step();
  const int error = errno;  // what the step failed with, if it did
  dropPrivilegeTemporarily();
  errno = error;
  return result;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : -1; }

}  // namespace

AuthDb readAuthorizationDatabase(const char* path) { return authdbLoad(path); }

void loadSecrets(Properties& settings, const char* path) {
  withPrivilege([&] { return propertiesLoad(settings, path); });
}

void createReconfigureMarker() {
  withPrivilege([] {
    const int fd = creat(paths::kReconfigureMarker, 0);
    return fd >= 0 ? close(fd) : -1;
  });
}

std::string makeStagingDirectory() {
  return withPrivilege([] { return makeTemporaryDirectory(); });
}

// Everything below was made by root, so nothing can change while it goes.
bool removeStagingDirectory(const std::string& path) {
  return withPrivilege([&] { return nftw(path.c_str(), removeEntry, kRemovalDescriptors, FTW_DEPTH | FTW_PHYS); }) == 0;
}

int createStagedEntry(int parent, const char* name, mode_t mode, bool directory) {
  return withPrivilege([&] {
    if (!directory) return openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (mkdirat(parent, name, mode) != 0) return -1;
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
}

bool linkStagedUpdate(const std::string& update, const std::string& staged) {
  return withPrivilege([&] { return symlink(update.c_str(), staged.c_str()) == 0; });
}

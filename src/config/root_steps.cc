#include "config/root_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "runtime/identity.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/temporary_tree.h"

namespace {

template <typename Step>
auto withPrivilege(Step step) {
  raisePrivilege();
  const auto result = step();
  const int error = errno;  // what the step failed with, if it did
  dropPrivilegeTemporarily();
  errno = error;
  return result;
}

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
  // Links are removed, never followed.
  return withPrivilege([&] {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
  });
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

/*
 * Wraps file operations in a short spell of raised privilege: the identity is raised, one step
 * runs, and it is dropped again with the step's errno kept. Files and directories are checked
 * through their open descriptors, so the check and the later use concern the same object. The
 * staging functions build and remove a tree relative to open directories.
 */
#include "config/root_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/identity.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/temporary_tree.h"

namespace {

template <typename Step>
auto withPrivilege(Step step) {
  raisePrivilege();
  const auto result = step();
  // Saved because the calls that drop the identity may change errno, which callers read after a
  // failure.
  const int error = errno;  // what the step failed with, if it did
  dropPrivilegeTemporarily();
  errno = error;
  return result;
}

constexpr mode_t kRecordMode = 0640;

// What this process makes gets the caller's group and file-creation mask:
// both are set anew.
bool makeRootsOwn(int fd, gid_t group, mode_t mode) { return fchown(fd, 0, group) == 0 && fchmod(fd, mode) == 0; }

int openRecordDirectory() {
  // Only a directory made here gets its owner and mode set; one that was already there is merely
  // checked below.
  const bool made = mkdir(paths::kChangeRecordDir, 0755) == 0;
  const int dir = open(paths::kChangeRecordDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat info {};
  // The mask 022 covers writing by group and others: 0755 passes, while 0775 leaves 020 and is
  // refused.
  if ((made && !makeRootsOwn(dir, 0, 0755)) || fstat(dir, &info) != 0 || info.st_uid != 0 ||
      (info.st_mode & 022) != 0) {
    close(dir);
    errno = EPERM;
    return -1;
  }
  return dir;
}

// An existing record keeps its group and mode, less any access for others.
int openRecordIn(int dir, gid_t group) {
  constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  // O_EXCL tells a new record from an existing one, which decides below whether group and mode are
  // set or kept.
  int fd = openat(dir, paths::kChangeRecordName, kAppend | O_CREAT | O_EXCL, kRecordMode);
  const bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = openat(dir, paths::kChangeRecordName, kAppend);
  if (fd < 0) return -1;
  struct stat info {};
  // For an existing record the mask 0770 turns 0644 into 0640 and leaves 0660 as it is.
  const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
                  (made ? makeRootsOwn(fd, group, kRecordMode) : fchmod(fd, info.st_mode & 0770) == 0);
  if (ok) return fd;
  close(fd);
  errno = EPERM;
  return -1;
}

// Empties the directory open at fd, each directory below it emptied and
// removed in its turn; a link is removed as any other entry.
bool removeEntries(int dirFd) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and dirFd stays
  // usable for unlinkat and for the caller.
  DIR* const listing = fdopendir(dup(dirFd));
  if (listing == nullptr) return false;
  bool removed = true;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || unlinkat(dirFd, name, 0) == 0) continue;
    // Plain unlinkat has removed everything but directories by now; EISDIR marks one to descend
    // into. Any other error leaves below at -1 and stops the loop.
    const int below = errno == EISDIR ? openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    removed = below >= 0 && removeEntries(below);
    if (below >= 0) close(below);
    removed = removed && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
    if (!removed) break;
  }
  closedir(listing);
  return removed;
}

}  // namespace

int openHostLockFile() {
  return withPrivilege([] {
    const int fd = open(paths::kHostLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd < 0) return -1;
    // An existing lock file keeps its contents, but its owner, group and mode are set again at
    // every opening.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && makeRootsOwn(fd, 0, 0600)) return fd;
    close(fd);
    errno = EPERM;
    return -1;
  });
}

int openChangeRecordFile(gid_t group) {
  return withPrivilege([&] {
    const int dir = openRecordDirectory();
    if (dir < 0) return -1;
    const int fd = openRecordIn(dir, group);
    // Closing the directory must not replace the errno that explains a failed opening of the
    // record.
    const int error = errno;
    close(dir);
    errno = error;
    return fd;
  });
}

// No withPrivilege here: it would end by dropping the identity that the process still holds at
// this point.
AuthDb readAuthorizationDatabase(const char* path) { return authdbLoad(path); }

void loadSecrets(Properties& settings, const char* path) {
  // The pairs join the same table, so a secret shadows a value loaded earlier under its key. The
  // result is not passed on.
  withPrivilege([&] { return propertiesLoad(settings, path); });
}

void createReconfigureMarker() {
  withPrivilege([] {
    // Mode 0 gives a new marker no permission bits, yet creat still returns an open descriptor,
    // which is closed at once.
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
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A path already gone counts as removed. Where the path itself is a link or a file, opening it
    // as a directory fails and unlink takes it away.
    if (fd < 0) return errno == ENOENT || unlink(path.c_str()) == 0;
    const bool emptied = removeEntries(fd);
    close(fd);
    return emptied && rmdir(path.c_str()) == 0;
  });
}

int createStagedEntry(int parent, const char* name, mode_t mode, bool directory) {
  return withPrivilege([&] {
    // O_EXCL here and mkdirat below both fail on a name already taken, so an existing entry is
    // never reused. The mode is still reduced by the process's file-creation mask.
    if (!directory) return openat(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (mkdirat(parent, name, mode) != 0) return -1;
    // The descriptor can serve as parent for the next entry down.
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
}

bool linkStagedUpdate(const std::string& update, const std::string& staged) {
  // symlink does not check that the update exists, but fails if the staged name is taken.
  return withPrivilege([&] { return symlink(update.c_str(), staged.c_str()) == 0; });
}

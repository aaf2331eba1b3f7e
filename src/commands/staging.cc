#include "commands/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "config/auth.h"
#include "runtime/paths.h"
#include "runtime/trusted_dir.h"
#include "runtime/util.h"

namespace {

constexpr mode_t kKeptModeBits = 0755;  // no set-ID bits, nothing writable by group or others
constexpr int kTreeWalkDescriptors = 16;

template <typename Step>
auto asRoot(Step step) {
  authAssumeSuperPowers();
  auto result = step();
  authDropTemporarily();
  return result;
}

// ---- the trusted tree ------------------------------------------------------

bool treeIsRoots = true;  // what the walk below has found so far

int judgeTreeEntry(const char*, const struct stat* info, int type, struct FTW*) {
  const bool plain = type == FTW_D || (type == FTW_F && S_ISREG(info->st_mode));
  treeIsRoots = plain && info->st_uid == 0 && (info->st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return treeIsRoots ? 0 : 1;
}

// ---- the private copy ------------------------------------------------------

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

struct DirCloser {
  void operator()(DIR* listing) const { closedir(listing); }
};

// Why the copy stopped; empty while it goes on.
struct CopyFailure {
  std::string path;
  int error = 0;  // 0: neither a regular file nor a directory
};

bool copyData(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

void copyEntries(int fromDir, int toDir, const std::string& shown, CopyFailure* failure);

// Opened with the user's identity and never through a link; made with root's.
void copyEntry(int fromDir, int toDir, const char* name, const std::string& shown, CopyFailure* failure) {
  const std::string path = shown + "/" + name;
  struct stat info;
  if (fstatat(fromDir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    *failure = {path, errno};
    return;
  }
  const bool directory = S_ISDIR(info.st_mode);
  if (!directory && !S_ISREG(info.st_mode)) {
    *failure = {path, 0};
    return;
  }
  const int openFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : 0);
  Descriptor from(openat(fromDir, name, openFlags));
  struct stat opened;
  if (from.fd < 0 || fstat(from.fd, &opened) != 0) {
    *failure = {path, errno};
    return;
  }
  if (opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
    *failure = {path, 0};  // replaced between the look and the open
    return;
  }
  const mode_t mode = info.st_mode & kKeptModeBits;
  if (directory) {
    Descriptor to(asRoot([&] {
      if (mkdirat(toDir, name, mode) != 0) return -1;
      return openat(toDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (to.fd < 0) {
      *failure = {path, errno};
      return;
    }
    copyEntries(from.fd, to.fd, path, failure);
    return;
  }
  Descriptor to(asRoot([&] { return openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); }));
  if (to.fd < 0 || !copyData(from.fd, to.fd)) *failure = {path, errno};
}

void copyEntries(int fromDir, int toDir, const std::string& shown, CopyFailure* failure) {
  std::unique_ptr<DIR, DirCloser> listing(fdopendir(dup(fromDir)));
  if (!listing) {
    *failure = {shown, errno};
    return;
  }
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    copyEntry(fromDir, toDir, entry->d_name, shown, failure);
    if (!failure->path.empty()) return;
  }
}

[[noreturn]] void refuseCopy(const Staging& staging, const CopyFailure& failure) {
  removeStaging(staging);
  if (failure.error == 0) fatal(kExitBadMetadata, tr("%s: neither a regular file nor a directory"), failure.path.c_str());
  errno = failure.error;
  fatal_perror(kExitBadMetadata, failure.path.c_str());
}

// The top directory is made by root with the mask in force (022), as is
// everything below it.
CopyFailure copyTree(const std::string& source, const std::string& target) {
  Descriptor from(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.fd < 0) return {source, errno};
  Descriptor to(asRoot([&] {
    if (mkdir(target.c_str(), 0755) != 0) return -1;
    return open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (to.fd < 0) return {target, errno};
  CopyFailure failure;
  copyEntries(from.fd, to.fd, source, &failure);
  return failure;
}

// ---- staging ---------------------------------------------------------------

// The staged path carries the update's ID from its pkginfo files: a path the
// system refuses for its length is malformed metadata.
void checkStagedPath(const Staging& staging) {
  struct stat info;
  if (lstat(staging.staged.c_str(), &info) == 0 || errno != ENAMETOOLONG) return;
  removeStaging(staging);
  errno = ENAMETOOLONG;
  fatal_perror(kExitBadMetadata, staging.staged.c_str());
}

// Extracted and made executable with the user's identity; a tool ended by a
// signal has failed as well.
void stageArchive(const std::string& archive, const std::string& id, const Staging& staging) {
  const std::string work = mktmpdir();
  const std::string extracted = work + "/" + id;
  const char* failed = nullptr;
  if (!programSucceeded(runlStatus(paths::kUnzip, {"unzip", "-q", "-o", archive, "-d", work})))
    failed = "%s: unzip failed";
  else if (!programSucceeded(runlStatus(paths::kChmod, {"chmod", "-R", "a+x", extracted})))
    failed = "%s: chmod failed";
  const CopyFailure copy = failed == nullptr ? copyTree(extracted, staging.staged) : CopyFailure{};
  rmrf(work);
  if (!copy.path.empty()) refuseCopy(staging, copy);
  if (failed == nullptr) return;
  removeStaging(staging);
  fatal(kExitInternal, tr(failed), archive.c_str());
}

}  // namespace

bool isRootTree(const std::string& directory) {
  if (judgeRootDirectory(directory).trust != DirTrust::Trusted) return false;
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return false;
  treeIsRoots = true;
  return nftw(resolved, judgeTreeEntry, kTreeWalkDescriptors, FTW_PHYS) == 0 && treeIsRoots;
}

Staging stageUpdate(const std::string& path, const std::string& id, bool isDirectory) {
  Staging staging;
  staging.privateDir = asRoot([] { return mktmpdir(); });
  staging.staged = staging.privateDir + "/" + id;
  checkStagedPath(staging);
  if (!isDirectory) {
    stageArchive(path, id, staging);
  } else if (isRootTree(path)) {
    if (asRoot([&] { return symlink(path.c_str(), staging.staged.c_str()); }) != 0) {
      const int error = errno;
      removeStaging(staging);
      errno = error;
      fatal_perror(kExitFailure, staging.staged.c_str());
    }
  } else if (const CopyFailure copy = copyTree(path, staging.staged); !copy.path.empty()) {
    refuseCopy(staging, copy);
  }
  return staging;
}

// Removes the link of a directory update, never its target.
void removeStaging(const Staging& staging) {
  asRoot([&] {
    rmrf(staging.privateDir);
    return 0;
  });
}

#include "commands/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "config/root_steps.h"
#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/temporary_directory.h"
#include "runtime/trusted_dir.h"
#include "runtime/fatal.h"

namespace {

constexpr mode_t kKeptModeBits = 0755;  // no set-ID bits, nothing writable by group or others

// ---- the trusted tree ------------------------------------------------------

// A directory or regular file of root's that only root may change; links
// and other kinds of file are not taken as root's.
bool isRootsOwn(const struct stat& info) {
  const bool plain = S_ISDIR(info.st_mode) || S_ISREG(info.st_mode);
  return plain && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isRootsOwn(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0 && isRootsOwn(info);
}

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

bool isDotOrDotDot(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// Whether everything below the directory open at fd is root's own. Links are
// not followed, and a directory that cannot be read ends the walk: either way
// the tree is not taken as root's.
bool holdsOnlyRootsOwn(int dirFd) {
  const std::unique_ptr<DIR, DirCloser> listing(fdopendir(dup(dirFd)));
  if (!listing) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) return errno == 0;
    if (isDotOrDotDot(entry->d_name)) continue;
    struct stat info;
    if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !isRootsOwn(info)) return false;
    if (!S_ISDIR(info.st_mode)) continue;
    const Descriptor below(openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (below.fd < 0 || !holdsOnlyRootsOwn(below.fd)) return false;
  }
}

// ---- the private copy ------------------------------------------------------

// Why the copy stopped; no path while it goes on.
struct CopyFailure {
  std::string path;
  int error = 0;          // 0 (not tooLarge): neither a regular file nor a directory, or replaced
  bool tooLarge = false;  // more than the space left to users
};

// What the copy may still write: the space that the file system leaves to
// users who are not root (f_bavail), so that root's copy never takes more
// than the caller could have written, nor root's reserve. A file counts by
// its apparent size in whole blocks: a sparse file is written out in full.
class SpaceLeft {
 public:
  bool measure(int dirFd) {
    struct statvfs fs;
    if (fstatvfs(dirFd, &fs) != 0) return false;
    blockSize_ = fs.f_frsize != 0 ? fs.f_frsize : 1;
    blocks_ = fs.f_bavail;
    return true;
  }
  // Takes the whole blocks that size bytes need and returns the bytes they
  // hold; none, taking nothing, when they do not fit.
  std::optional<uint64_t> take(uint64_t size) {
    const uint64_t blocks = size / blockSize_ + (size % blockSize_ != 0 ? 1 : 0);
    if (blocks > blocks_) return std::nullopt;
    blocks_ -= blocks;
    return blocks * blockSize_;
  }

 private:
  uint64_t blocks_ = 0;
  uint64_t blockSize_ = 1;
};

struct CopyRun {
  SpaceLeft space;
  CopyFailure failure;
  bool failed() const { return !failure.path.empty(); }
};

enum class DataCopy { Done, Failed, TooLarge };

// At most allowed bytes: a file that grows while it is copied takes its
// further blocks from what is left, or is refused.
DataCopy copyData(int from, int to, uint64_t allowed, SpaceLeft* space) {
  char buffer[1 << 16];
  uint64_t written = 0;
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 ? DataCopy::Done : DataCopy::Failed;
    stopIfInterrupted();
    written += static_cast<uint64_t>(got);
    if (written > allowed) {
      const std::optional<uint64_t> more = space->take(written - allowed);
      if (!more) return DataCopy::TooLarge;
      allowed += *more;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return DataCopy::Failed;
      done += put;
    }
  }
}

void copyEntries(int fromDir, int toDir, const std::string& shown, CopyRun* run);

// Opened with the user's identity and never through a link, and the same
// file that was looked at; -1 with the failure set otherwise.
int openSource(int fromDir, const char* name, const std::string& path, struct stat* info, CopyFailure* failure) {
  if (fstatat(fromDir, name, info, AT_SYMLINK_NOFOLLOW) != 0) {
    *failure = {path, errno};
    return -1;
  }
  const bool directory = S_ISDIR(info->st_mode);
  if (!directory && !S_ISREG(info->st_mode)) {
    *failure = {path, 0};
    return -1;
  }
  const int openFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directory ? O_DIRECTORY : 0);
  const int fd = openat(fromDir, name, openFlags);
  struct stat opened;
  if (fd < 0 || fstat(fd, &opened) != 0) {
    *failure = {path, errno};
  } else if (opened.st_ino != info->st_ino || opened.st_dev != info->st_dev) {
    *failure = {path, 0};  // replaced between the look and the open
  } else {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

// Made by root, a file only once its size fits in the space left.
void copyEntry(int fromDir, int toDir, const char* name, const std::string& shown, CopyRun* run) {
  const std::string path = shown + "/" + name;
  struct stat info;
  const Descriptor from(openSource(fromDir, name, path, &info, &run->failure));
  if (from.fd < 0) return;
  const bool directory = S_ISDIR(info.st_mode);
  const auto size = static_cast<uint64_t>(info.st_size);
  const std::optional<uint64_t> allowed = directory ? std::optional<uint64_t>{0} : run->space.take(size);
  if (!allowed) {
    run->failure = {path, 0, true};
    return;
  }
  const Descriptor to(createStagedEntry(toDir, name, info.st_mode & kKeptModeBits, directory));
  if (to.fd < 0) {
    run->failure = {path, errno};
  } else if (directory) {
    copyEntries(from.fd, to.fd, path, run);
  } else if (const DataCopy copied = copyData(from.fd, to.fd, *allowed, &run->space); copied != DataCopy::Done) {
    run->failure = {path, copied == DataCopy::Failed ? errno : 0, copied == DataCopy::TooLarge};
  }
}

void copyEntries(int fromDir, int toDir, const std::string& shown, CopyRun* run) {
  std::unique_ptr<DIR, DirCloser> listing(fdopendir(dup(fromDir)));
  if (!listing) {
    run->failure = {shown, errno};
    return;
  }
  while (const dirent* entry = readdir(listing.get())) {
    if (isDotOrDotDot(entry->d_name)) continue;
    stopIfInterrupted();
    copyEntry(fromDir, toDir, entry->d_name, shown, run);
    if (run->failed()) return;
  }
}

// The top directory is made by root under the mask in force (022), as is
// everything below it.
CopyFailure copyTree(const std::string& source, const std::string& privateDir, const std::string& name) {
  const Descriptor from(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.fd < 0) return {source, errno};
  const Descriptor parent(open(privateDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  CopyRun run;
  if (parent.fd < 0 || !run.space.measure(parent.fd)) return {privateDir, errno};
  const Descriptor to(createStagedEntry(parent.fd, name.c_str(), 0755, true));
  if (to.fd < 0) return {privateDir + "/" + name, errno};
  copyEntries(from.fd, to.fd, source, &run);
  return run.failure;
}

[[noreturn]] void refuseCopy(const CopyFailure& failure) {
  if (failure.tooLarge)
    fatal(kExitFailure, tr("%s: too large to copy: more than the space left to users in %s"), failure.path.c_str(),
          paths::kTemporaryRoot);
  if (failure.error == 0) fatal(kExitBadMetadata, tr("%s: neither a regular file nor a directory"), failure.path.c_str());
  errno = failure.error;
  fatalPerror(kExitBadMetadata, failure.path.c_str());
}

// ---- staging ---------------------------------------------------------------

// The staged path carries the update's ID from its pkginfo files: a path the
// system refuses for its length is malformed metadata.
void checkStagedPath(const std::string& staged) {
  struct stat info;
  if (lstat(staged.c_str(), &info) == 0 || errno != ENAMETOOLONG) return;
  errno = ENAMETOOLONG;
  fatalPerror(kExitBadMetadata, staged.c_str());
}

// Extracted and made executable with the user's identity; a tool ended by a
// signal has failed as well.
void stageArchive(const std::string& archive, const std::string& id, const std::string& privateDir) {
  const TemporaryDirectory work;
  const std::string extracted = work.path() + "/" + id;
  // An interrupt reaches the user's tools as well: one that ended a tool
  // ends the run as interrupted, not as a failed extraction.
  const int unzipped = runTool({.path = paths::kUnzip, .words = {"unzip", "-q", "-o", archive, "-d", work.path()}});
  stopIfInterrupted();
  if (!programSucceeded(unzipped)) fatal(kExitInternal, tr("%s: unzip failed"), archive.c_str());
  const int madeExecutable = runTool({.path = paths::kChmod, .words = {"chmod", "-R", "a+x", extracted}});
  stopIfInterrupted();
  if (!programSucceeded(madeExecutable)) fatal(kExitInternal, tr("%s: chmod failed"), archive.c_str());
  if (const CopyFailure copy = copyTree(extracted, privateDir, id); !copy.path.empty()) refuseCopy(copy);
}

}  // namespace

bool isRootTree(const std::string& directory) {
  if (judgeRootDirectory(directory).trust != DirTrust::Trusted) return false;
  char resolved[PATH_MAX];
  if (realpath(directory.c_str(), resolved) == nullptr) return false;
  if (!isRootsOwn(resolved)) return false;
  const Descriptor top(open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return top.fd >= 0 && holdsOnlyRootsOwn(top.fd);
}

Staging::Staging(const std::string& path, const std::string& id, bool isDirectory)
    : privateDir_(TreeHandlers{makeStagingDirectory, removeStagingDirectory}), staged_(privateDir_.path() + "/" + id) {
  checkStagedPath(staged_);
  if (!isDirectory) {
    stageArchive(path, id, privateDir_.path());
  } else if (isRootTree(path)) {
    if (!linkStagedUpdate(path, staged_)) fatalPerror(kExitFailure, staged_.c_str());
  } else if (const CopyFailure copy = copyTree(path, privateDir_.path(), id); !copy.path.empty()) {
    refuseCopy(copy);
  }
  stopIfInterrupted();
}


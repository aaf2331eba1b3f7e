#include "config/defaults_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "runtime/fatal.h"

namespace {

// A directory listing is read a block at a time, straight from the system,
// into a block on the stack: the tree is small, and a block of the heap would
// push what comes after it onto pages of their own.
constexpr size_t kListingBlock = 2048;

struct Walk {
  Properties& defaults;
  const char* name;
  int rootFd;
  // The directories entered so far; the root joins when the first directory
  // below it is met, so a tree without any costs no look at it.
  std::set<std::pair<dev_t, ino_t>> walked;
};

[[noreturn]] void walkFailed() { fatalPerror(kExitInternal, "nftw"); }

bool passedOver(int error) { return error == EACCES || error == EPERM; }

// Whether the directory open at fd is one not entered before.
bool firstVisit(Walk& walk, int fd) {
  struct stat info;
  if (walk.walked.empty()) {
    if (fstat(walk.rootFd, &info) != 0) walkFailed();
    walk.walked.insert({info.st_dev, info.st_ino});
  }
  if (fstat(fd, &info) != 0) walkFailed();
  return walk.walked.insert({info.st_dev, info.st_ino}).second;
}

void walkDirectory(Walk& walk, int fd, const std::string& path);

void enter(Walk& walk, int parent, const char* entry, const std::string& path) {
  const int fd = openat(parent, entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (passedOver(errno)) return;
    walkFailed();
  }
  if (firstVisit(walk, fd)) walkDirectory(walk, fd, path);
  close(fd);
}

void load(Walk& walk, const std::string& path) {
  if (propertiesLoad(walk.defaults, path.c_str()) != 0) fatalPerror(kExitFailure, path.c_str());
}

// What the listing's type leaves open (a link, or a system that does not
// tell) the entry's target decides; a dangling link is passed over.
void visit(Walk& walk, int parent, const dirent64& entry, const std::string& path) {
  unsigned char type = entry.d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat target;
    if (fstatat(parent, entry.d_name, &target, 0) != 0) return;
    type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  if (type == DT_DIR) enter(walk, parent, entry.d_name, path);
  if (type == DT_REG && strcmp(entry.d_name, walk.name) == 0) load(walk, path);
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void walkDirectory(Walk& walk, int fd, const std::string& path) {
  alignas(dirent64) char listing[kListingBlock];
  for (;;) {
    const ssize_t got = getdents64(fd, listing, kListingBlock);
    if (got == 0) return;
    if (got < 0) walkFailed();
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
      if (!isDotOrDotDot(entry->d_name)) visit(walk, fd, *entry, path + "/" + entry->d_name);
      at += entry->d_reclen;
    }
  }
}

}  // namespace

void loadDefaultsBelow(Properties& defaults, const char* root, const char* name) {
  const int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (passedOver(errno)) return;
    walkFailed();
  }
  Walk walk{defaults, name, fd, {}};
  walkDirectory(walk, fd, root);
  close(fd);
}

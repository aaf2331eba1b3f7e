// The floor of order: for each update named in the list, only the system
// calls the update needs (opening its directory, listing it until the list
// ends, closing it; then for each package opening its pkginfo, reading it
// until it ends, closing it), the files' bytes written out in large writes.
//
//     walk DOWNLOAD-DIRECTORY ID-LIST
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kListing = 32 * 1024, kOut = 1024 * 1024, kFile = 16 * 1024 };

static char out[kOut + kFile];
static size_t used;

static void flushOut(void) {
  if (used > 0 && write(1, out, used) != (ssize_t)used) exit(2);
  used = 0;
}

static void readPkginfo(int update, const char* package) {
  char path[512];
  snprintf(path, sizeof path, "%s/pkginfo", package);
  const int fd = openat(update, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t got;
  while ((got = read(fd, out + used, kFile)) > 0) {
    used += (size_t)got;
    if (used >= kOut) flushOut();
  }
  close(fd);
}

static void walkUpdate(int spool, const char* id) {
  static char listing[kListing];
  const int update = openat(spool, id, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (update < 0) return;
  long got;
  while ((got = getdents64(update, listing, sizeof listing)) > 0) {
    for (long at = 0; at < got;) {
      const struct dirent64* entry = (const struct dirent64*)(listing + at);
      if (entry->d_name[0] != '.') readPkginfo(update, entry->d_name);
      at += entry->d_reclen;
    }
  }
  close(update);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: walk DOWNLOAD-DIRECTORY ID-LIST\n", stderr);
    return 2;
  }
  const int spool = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FILE* ids = fopen(argv[2], "r");
  if (spool < 0 || ids == NULL) {
    perror("walk");
    return 2;
  }
  char id[64];
  while (fgets(id, sizeof id, ids) != NULL) {
    id[strcspn(id, "\n")] = '\0';
    walkUpdate(spool, id);
  }
  flushOut();
  return 0;
}

// The floor of a start on the error path: what any set-user-ID program pays
// that decides its caller's authorizations and reads the configuration
// before it looks at the subcommand word, and nothing more. Through the same
// C library calls mendor's start makes, in the same order: the real and
// effective identities; the authorization database; the caller's password
// entry from the system's name service; the privileged identity given up;
// the defaults' file of the defaults' directory (the host has no deeper
// ones), then the required settings; a look
// at the privileged settings; then the message and the exit status of an
// unknown subcommand, or, given a TOOL, the tool run with the caller's
// identity alone and its exit status.
//
//     startfloor WORD [TOOL]
//
// Installed set-user-ID root and built like mendor (dynamic, position
// independent), so that it pays the same loader.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static char text[4096];

static void readWhole(int directory, const char* path) {
  const int fd = openat(directory, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, text, sizeof text) > 0) continue;
  close(fd);
}

static void readDefaults(const char* directory) {
  DIR* listing = opendir(directory);
  if (listing == NULL) return;
  for (struct dirent* entry; (entry = readdir(listing)) != NULL;)
    if (strcmp(entry->d_name, "Config.properties") == 0) readWhole(dirfd(listing), entry->d_name);
  closedir(listing);
}

static int runTool(char* tool) {
  setresuid(getuid(), getuid(), getuid());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {tool, NULL};
  pid_t child;
  int status;
  if (posix_spawn(&child, tool, NULL, &attributes, argv, environ) != 0) return 1;
  if (waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int main(int argc, char** argv) {
  uid_t real, effective, saved;
  getresuid(&real, &effective, &saved);
  readWhole(AT_FDCWD, "/etc/security/authorizations");
  if (getpwuid(real) == NULL) return 1;
  setresuid((uid_t)-1, real, (uid_t)-1);
  getresuid(&real, &effective, &saved);
  readDefaults("/usr/lib/patch");
  readWhole(AT_FDCWD, "/etc/patch/patch.conf");
  struct stat status;
  stat("/etc/patch/secret.conf", &status);
  if (argc > 2) return runTool(argv[2]);
  char message[256];
  const int length = snprintf(message, sizeof message, "Unknown subcommand %s.\n", argc > 1 ? argv[1] : "");
  if (write(2, message, (size_t)length) != length) return 1;
  return 126;
}

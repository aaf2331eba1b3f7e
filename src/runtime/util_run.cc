// Placeholder child processes: the full runner and filters come later.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/util.h"

int runlStatus(const char* path, const std::vector<std::string>& argv) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) fatal_perror(kExitFailure, "fork");
  if (pid == 0) {
    Arglist list{argv};
    arglist_exec(path, list);
    perror(path);
    _exit(kExitFailure);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

int runl(const char* path, const std::vector<std::string>& argv) {
  return (runlStatus(path, argv) >> 8) & 0xff;
}

int runlFilter(FilterRule*, FilterRule*, const char* path, const std::vector<std::string>& argv) {
  return runlStatus(path, argv);
}

int arglist_runFilter(FilterRule*, FilterRule*, const char* path, const Arglist& args) {
  return runlStatus(path, args.words);
}

void filterfd(int fd, FilterRule*) { close(fd); }
int filterIgnore(const char*, const char*) { return 1; }
int filterPrint(const char* line, const char*) { return printf("%s\n", line), 1; }
int filterError(const char* line, const char*) { return fprintf(stderr, "%s\n", line), 1; }
int filterStartIgnore(const char*, const char*) { return 0; }
int filterEndIgnore(const char*, const char*) { return 0; }
int filterLogFile(const char*, const char*) { return 1; }

pid_t runlPipe(const char* path, const std::vector<std::string>& argv, int* readFd) {
  int fds[2];
  if (pipe(fds) != 0) fatal_perror(kExitFailure, "pipe");
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) fatal_perror(kExitFailure, "fork");
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    Arglist list{argv};
    arglist_exec(path, list);
    perror(path);
    _exit(kExitFailure);
  }
  close(fds[1]);
  *readFd = fds[0];
  return pid;
}

int waitForProgram(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

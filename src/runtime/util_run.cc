// Running sibling tools as child processes: plain runs that return the exit
// code or the raw wait status, and filtered runs whose standard output and
// standard error pass line by line through filter tables.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "runtime/util.h"

namespace {

// The tool process: the program replaces it; if it cannot, the caller sees
// exit code 1.
[[noreturn]] void execOrExit(const char* path, const Arglist& args) {
  arglist_exec(path, args);
  perror(path);
  _exit(kExitFailure);
}

// A caller may start the program with SIGCHLD ignored; the system would then
// reap the children itself and their wait statuses would be lost.
void keepChildStatuses() {
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) signal(SIGCHLD, SIG_DFL);
}

pid_t forkOrExit() {
  keepChildStatuses();
  const pid_t pid = fork();
  if (pid < 0) fatal_perror(kExitFailure, "fork");
  return pid;
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() const { return read >= 0; }
};

Pipe makePipe() {
  int fds[2];
  if (pipe(fds) != 0) fatal_perror(kExitFailure, "pipe");
  return Pipe{fds[0], fds[1]};
}

// A stream with a table is read through a pipe; one without is inherited.
Pipe pipeFor(const FilterRule* table) { return table != nullptr ? makePipe() : Pipe{}; }

// In the tool process: the pipe's write end becomes the standard stream.
void attachToStream(const Pipe& p, int stream) {
  if (!p.open()) return;
  close(p.read);
  if (p.write == stream) return;
  dup2(p.write, stream);
  close(p.write);
}

void closeIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

pid_t startErrorFilter(const Pipe& out, const Pipe& err, const FilterRule* errTable) {
  const pid_t pid = forkOrExit();
  if (pid == 0) {
    closeIfOpen(out.read);
    filterfd(err.read, errTable);
    fflush(nullptr);
    _exit(kExitSuccess);
  }
  close(err.read);
  return pid;
}

}  // namespace

int waitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fatal_perror(kExitInternal, "waitpid");
  }
  return status;
}

int runlStatus(const char* path, const std::vector<std::string>& argv) {
  fflush(nullptr);
  const Arglist list{argv};
  const pid_t pid = forkOrExit();
  if (pid == 0) execOrExit(path, list);
  return waitForProgram(pid);
}

int runl(const char* path, const std::vector<std::string>& argv) {
  return (runlStatus(path, argv) >> 8) & 0xff;
}

bool programSucceeded(int rawStatus) { return WIFEXITED(rawStatus) && WEXITSTATUS(rawStatus) == 0; }

int arglist_runFilter(const FilterRule* outTable, const FilterRule* errTable, const char* path,
                      const Arglist& args) {
  const Pipe out = pipeFor(outTable);
  const Pipe err = pipeFor(errTable);
  fflush(nullptr);
  const pid_t tool = forkOrExit();
  if (tool == 0) {
    attachToStream(out, STDOUT_FILENO);
    attachToStream(err, STDERR_FILENO);
    execOrExit(path, args);
  }
  fflush(nullptr);
  closeIfOpen(out.write);
  closeIfOpen(err.write);

  const pid_t errorFilter = err.open() ? startErrorFilter(out, err, errTable) : -1;
  if (out.open()) filterfd(out.read, outTable);

  const int status = waitForProgram(tool);
  if (errorFilter > 0) waitForProgram(errorFilter);
  return status;
}

int runlFilter(const FilterRule* outTable, const FilterRule* errTable, const char* path,
               const std::vector<std::string>& argv) {
  return arglist_runFilter(outTable, errTable, path, Arglist{argv});
}

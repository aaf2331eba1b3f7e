#include "runtime/child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/fatal.h"
#include "runtime/secrets.h"
#include "runtime/stream_copy.h"
#include "runtime/tool_launch.h"

namespace {

bool echoRuns = false;  // see setToolRunsEchoed

constexpr int kPipeSize = 1024 * 1024;

void echoCommand(const ToolRun& run) {
  std::string line = std::string(run.path) + ":";
  for (const std::string& word : run.shownWords.empty() ? run.words : run.shownWords) line += " " + word;
  line = secretMasked(line) + "\n";
  fputs(line.c_str(), stderr);
  fflush(stderr);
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
  if (pid < 0) fatalPerror(kExitFailure, "fork");
  return pid;
}

pid_t startOrExit(const ToolLaunch& tool, bool& notExecuted) {
  keepChildStatuses();
  const pid_t pid = startLaunch(tool, notExecuted);
  if (pid < 0) fatalPerror(kExitFailure, "fork");
  return pid;
}

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() const { return read >= 0; }
};

Pipe makePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fatalPerror(kExitFailure, "pipe");
  // A larger pipe lets a tool that writes much run ahead of its reader in
  // fewer turns; where the size cannot be changed the default serves.
  fcntl(fds[0], F_SETPIPE_SZ, kPipeSize);
  return Pipe{fds[0], fds[1]};
}

// A stream this process reads, and every stream of a privileged tool, comes
// through a pipe; any other is inherited.
Pipe pipeFor(const ToolRun& run, bool read) {
  return read || run.identity == Identity::privileged ? makePipe() : Pipe{};
}

// A privileged tool in a process group of its own would stop at its first
// read of the caller's terminal: it reads /dev/null instead.
int inputFor(const ToolRun& run) {
  if (run.identity != Identity::privileged || !isatty(STDIN_FILENO)) return -1;
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0) fatalPerror(kExitFailure, "/dev/null");
  return null;
}

void closeIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

void readStream(int fd, const FilterRule* table, FILE* target) {
  if (table != nullptr)
    filterStream(fd, table);
  else
    copyStream(fd, target);
}

void takeOutput(const ToolRun& run, int fd) {
  if (run.readOutput)
    run.readOutput(fd);
  else
    readStream(fd, run.outTable, stdout);
}

pid_t startErrorReader(const Pipe& out, const Pipe& err, const FilterRule* errTable) {
  const pid_t pid = forkOrExit();
  if (pid == 0) {
    closeIfOpen(out.read);
    readStream(err.read, errTable, stderr);
    fflush(nullptr);
    _exit(kExitSuccess);
  }
  close(err.read);
  return pid;
}

int waitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fatalPerror(kExitInternal, "waitpid");
  }
  return status;
}

pid_t startTool(const ToolRun& run, ToolLaunch& tool, const Pipe& out, const Pipe& err, bool& notExecuted) {
  tool.input = inputFor(run);
  tool.output = out.write;
  tool.error = err.write;
  if (echoRuns) echoCommand(run);
  fflush(nullptr);
  const pid_t pid = startOrExit(tool, notExecuted);
  closeIfOpen(tool.input);
  closeIfOpen(out.write);
  closeIfOpen(err.write);
  return pid;
}

// Reads the tool's streams to their ends; returns the error reader started
// for that, or -1.
pid_t readTool(const ToolRun& run, const Pipe& out, const Pipe& err) {
  const bool copiedOnly = run.outTable == nullptr && run.errTable == nullptr && !run.readOutput;
  if (out.open() && err.open() && copiedOnly) {
    copyBoth(out.read, err.read);
    return -1;
  }
  const pid_t errorReader = err.open() ? startErrorReader(out, err, run.errTable) : -1;
  if (out.open()) takeOutput(run, out.read);
  return errorReader;
}

int runAndRead(const ToolRun& run) {
  ToolLaunch tool = prepareLaunch(run);
  const Pipe out = pipeFor(run, run.outTable != nullptr || run.readOutput);
  const Pipe err = pipeFor(run, run.errTable != nullptr);
  bool notExecuted = false;
  const pid_t pid = startTool(run, tool, out, err, notExecuted);
  if (run.notExecuted != nullptr) *run.notExecuted = notExecuted;
  const pid_t errorReader = readTool(run, out, err);
  const int status = waitForProgram(pid);
  if (errorReader > 0) waitForProgram(errorReader);
  return status;
}

int runPrivileged(const ToolRun& run) {
  stopIfInterrupted();
  const InterruptsDeferred deferred;
  const int status = runAndRead(run);
  if (interruptNoted()) {
    fprintf(stderr, tr("Interrupted: %s was left to finish; nothing more is started.\n"), run.path);
    fflush(stderr);
  }
  return status;
}

}  // namespace

void execTool(const ToolRun& run) {
  if (run.identity == Identity::privileged) {
    errno = EPERM;
    return;
  }
  const ToolLaunch tool = prepareLaunch(run);
  if (echoRuns) echoCommand(run);
  const char* failed = launch(tool);
  if (failed != run.path) fatalPerror(kExitFailure, failed);
}

int runTool(const ToolRun& run) {
  return run.identity == Identity::privileged ? runPrivileged(run) : runAndRead(run);
}

bool programSucceeded(int rawStatus) { return WIFEXITED(rawStatus) && WEXITSTATUS(rawStatus) == 0; }

void setToolRunsEchoed(bool echoed) { echoRuns = echoed; }

#include "updates/report_tool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/child.h"
#include "runtime/fatal.h"

namespace {

constexpr int kPipeSize = 1024 * 1024;

[[noreturn]] void cannotStart(const char* path) { fatalPerror(kExitInternal, path); }

}  // namespace

// The child reports a failed exec itself (the path and the system's error);
// the flag in a shared page tells the parent so, which no exit code could do
// without clashing with the tool's own codes. A page survives the closing of
// descriptors before the exec, a status pipe would not.
ReportTool startReportTool(const char* path) {
  void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) cannotStart(path);
  int* execFailed = static_cast<int*>(page);
  *execFailed = 0;
  int fds[2];
  if (pipe(fds) != 0) cannotStart(path);
  // A large report comes in fewer turns of the tool and the reader; where
  // the size cannot be changed the default serves.
  fcntl(fds[0], F_SETPIPE_SZ, kPipeSize);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) cannotStart(path);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    execTool({.path = path, .words = {"instlist", "-p"}});
    perror(path);
    *execFailed = 1;
    _exit(kExitFailure);
  }
  close(fds[1]);
  FILE* output = fdopen(fds[0], "r");
  if (output == nullptr) cannotStart(path);
  return {pid, output, execFailed};
}

int finishReportTool(const ReportTool& report) {
  fclose(report.output);
  int status = 0;
  while (waitpid(report.pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool execFailed = *report.execFailed != 0;
  munmap(report.execFailed, sizeof(int));
  if (execFailed) fatal(kExitInternal, nullptr);
  return status;
}

#include "commands/installed_report.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "commands/update_failure.h"
#include "runtime/child.h"
#include "runtime/paths.h"
#include "updates/installed.h"

namespace {

// The tool's output, parsed while it writes; the descriptor is closed.
UpdateStatus readReport(int fd, const char* path, Inventory& inventory) {
  FILE* stream = fdopen(fd, "r");
  if (stream == nullptr) {
    close(fd);
    return systemError(kExitInternal, path);
  }
  UpdateStatus read = readInstalled(stream, path, inventory);
  fclose(stream);
  return read;
}

}  // namespace

void loadInstalledFromProgram(const char* path, Inventory& inventory) {
  UpdateStatus read;
  bool notExecuted = false;
  const int status = runTool({.path = path,
                              .words = {"instlist", "-p"},
                              .readOutput = [&](int fd) { read = readReport(fd, path, inventory); },
                              .notExecuted = &notExecuted});
  // The child has said why the tool could not be executed.
  if (notExecuted) endProcess(kExitInternal);
  // A report that stopped half-way would give a removal order with updates
  // missing from it: that must not pass as a result, nor may the report of a
  // tool that did not exit 0, which may have stopped half-way as well.
  endOnUpdateError(read);
  if (WIFSIGNALED(status)) fatal(kExitInternal, "%s: ended by signal %d", path, WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) fatal(kExitInternal, "%s: ended with exit code %d", path, WEXITSTATUS(status));
}

Inventory& loadInstalled() {
  // Lives until the process ends: taking a large inventory apart record by
  // record at exit would cost as much as resolving it.
  static Inventory& inventory = *new Inventory;
  loadInstalledFromProgram(paths::kReportTool, inventory);
  return inventory;
}

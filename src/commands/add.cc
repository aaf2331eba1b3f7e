// mendor add: installs a set of downloaded updates in dependency order, one
// run of the installer per update, with the privileged identity taken only
// around each run.
#include "commands/add.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "commands/change_record.h"
#include "commands/commands.h"
#include "commands/zone_check.h"
#include "commands/download_directory.h"
#include "commands/staging.h"
#include "config/root_steps.h"
#include "config/config.h"
#include "commands/update_list.h"
#include "commands/update_order.h"
#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"
#include "runtime/trusted_dir.h"
#include "runtime/filter_pass.h"

// The installer's standard output. Row 9 opens a hidden stretch that the
// next line not beginning with a space closes (row 1).
const FilterRule addOutFilter[] = {
    {"^[^ ]", endHiddenStretch},
    {"^$", dropLine},
    {"^Checking installed", dropLine},
    {"^Verifying sufficient", dropLine},
    {"^Updinstall is terminating", dropLine},
    {"^Installing patch packages", dropLine},
    {"^Executing postpatch", dropLine},
    {"^Executing prepatch", dropLine},
    {"^Patch packages installed", startHiddenStretch},
    {"^Patch [-0-9]* failed", printLineToStderr},
    {"^Patch [-0-9]* has already", printLineToStderr},
    {"^See ([^ ]*/log)$0 for details", rememberLogFile},
    {"^See updinstall\\(1M\\)", dropLine},
    {nullptr, printLine},
};

// The installer's standard error: every line goes to standard error.
const FilterRule addErrFilter[] = {
    {nullptr, printLineToStderr},
};

namespace {

// backoutDir, when not empty, is handed to the installer with -B.
int runInstaller(const std::string& staged, const char* backoutDir) {
  std::vector<std::string> words;
  words.reserve(4);
  words.emplace_back("updinstall");
  if (backoutDir != nullptr && backoutDir[0] != '\0') {
    words.emplace_back("-B");
    words.emplace_back(backoutDir);
  }
  words.push_back(staged);
  FilterPass output(addOutFilter);
  const int status = runTool({.path = paths::kInstaller,
                              .words = words,
                              .identity = Identity::privileged,
                              .errTable = addErrFilter,
                              .readOutput = [&output](int fd) { filterStream(fd, output); }});
  showRememberedLogFile(output);
  return status;
}

// Installs one update; returns whether the installation succeeded.
bool installUpdate(UpdateRecord* update, const char* backoutDir) {
  stopIfInterrupted();
  const std::string updatePath = sortedUpdatePath(update);
  const char* path = updatePath.c_str();
  const char* id = sortedUpdateId(update);
  recordItemBegins(id);
  printf(tr("add patch %s"), escapedForTerminal(id).c_str());
  printf("\n");

  struct stat info;
  if (stat(path, &info) != 0) fatalPerror(kExitFailure, path);
  const mode_t oldmask = umask(022);
  int status = 0;
  {
    const Staging staging(path, id, S_ISDIR(info.st_mode));
    umask(oldmask);
    status = runInstaller(staging.staged(), backoutDir);
    recordItemEnds(id, status);
  }
  if (status == 0 && (hasUpdateProperty(update, "reconfigafter") || hasUpdateProperty(update, "reconfigimmediate")))
    createReconfigureMarker();
  return status == 0;
}

}  // namespace

int addExecute(const Invocation& invocation, int, char**) {
  // The installer writes backout data there as root, and the remover reads it
  // back: it is refused before the zone check, which already runs a root tool.
  const char* backoutDir = invocation.config.get("fixwise.backout.directory");
  if (backoutDir[0] != '\0') requireRootDirectory(backoutDir);
  checkZoneCompatibility(invocation.config);
  const char* downloadDir = downloadDirectory(invocation);
  int result = 0;
  forEachUpdateInOrder(DownloadPaths(downloadDir, invocation.updateIds), [&](UpdateRecord* update) {
    if (!installUpdate(update, backoutDir)) result = 1;
  });
  return result;
}

std::vector<const char*> addUsage() {
  return {tr("mendor add\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name ...\n    -x mlist=system-list-file\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor add -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n")};
}

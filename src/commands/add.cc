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

#include "commands/commands.h"
#include "commands/zone_check.h"
#include "commands/spool.h"
#include "config/root_steps.h"
#include "config/config.h"
#include "frontend/multipatch.h"
#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/temporary_directory.h"
#include "runtime/util.h"
#include "updates/patchsort.h"

// The installer's standard output. Row 9 opens a hidden stretch that the
// next line not beginning with a space closes (row 1).
FilterRule addOutFilter[] = {
    {"^[^ ]", filterEndIgnore},
    {"^$", filterIgnore},
    {"^Checking installed", filterIgnore},
    {"^Verifying sufficient", filterIgnore},
    {"^Updinstall is terminating", filterIgnore},
    {"^Installing patch packages", filterIgnore},
    {"^Executing postpatch", filterIgnore},
    {"^Executing prepatch", filterIgnore},
    {"^Patch packages installed", filterStartIgnore},
    {"^Patch [-0-9]* failed", filterError},
    {"^Patch [-0-9]* has already", filterError},
    {"^See ([^ ]*/log)$0 for details", filterLogFile},
    {"^See updinstall\\(1M\\)", filterIgnore},
    {nullptr, filterPrint},
};

// The installer's standard error: every line goes to standard error.
FilterRule addErrFilter[] = {
    {nullptr, filterError},
};

namespace {

// -d names the download directory; a later -d replaces an earlier one.
const char* spooldir = nullptr;
// When not empty, handed to the installer with -B.
const char* backoutdir = nullptr;

void addParseOpt(SubCommand* sc, char option, const char* arg) {
  if (option == 'd') {
    spoolDirOption(&spooldir, arg);
    return;
  }
  multiPatchParseOpt(sc, option, arg);
}

// Extracts the archive below tmpdir and makes its files executable; the
// archive's top directory carries the update's ID, so it lands at staged.
// A tool ended by a signal has failed as well.
void stagearchive(const char* archive, const std::string& tmpdir, const std::string& staged) {
  if (!programSucceeded(runTool({.path = paths::kUnzip, .words = {"unzip", "-q", "-o", archive, "-d", tmpdir}})))
    fatal(kExitInternal, tr("%s: unzip failed"), archive);
  if (!programSucceeded(runTool({.path = paths::kChmod, .words = {"chmod", "-R", "a+x", staged}})))
    fatal(kExitInternal, tr("%s: chmod failed"), archive);
}

void stagedirectory(const char* directory, const std::string& staged) {
  if (symlink(directory, staged.c_str()) != 0) fatal_perror(kExitFailure, staged.c_str());
}

// The staged path carries the update's ID from its pkginfo files: a path the
// system refuses for its length is malformed metadata (125).
void checkstagedpath(const std::string& staged) {
  struct stat info;
  if (lstat(staged.c_str(), &info) == 0 || errno != ENAMETOOLONG) return;
  errno = ENAMETOOLONG;
  fatal_perror(kExitBadMetadata, staged.c_str());
}

int runinstaller(const std::string& staged) {
  std::vector<std::string> words{"updinstall"};
  if (backoutdir != nullptr && backoutdir[0] != '\0') {
    words.emplace_back("-B");
    words.emplace_back(backoutdir);
  }
  words.push_back(staged);
  return runTool({.path = paths::kInstaller,
                  .words = words,
                  .identity = Identity::privileged,
                  .outTable = addOutFilter,
                  .errTable = addErrFilter});
}

void addCB(void* context, Patch* update) {
  stopIfInterrupted();
  int* result = static_cast<int*>(context);
  const char* path = patchsortGetPath(update);
  const char* id = patchsortGetID(update);
  printf(tr("add patch %s"), id);
  printf("\n");

  struct stat info;
  if (stat(path, &info) != 0) fatal_perror(kExitFailure, path);
  const mode_t oldmask = umask(022);
  int status = 0;
  {
    const TemporaryDirectory tmpdir;
    const std::string staged = tmpdir.path() + "/" + id;
    checkstagedpath(staged);
    if (S_ISDIR(info.st_mode))
      stagedirectory(path, staged);
    else
      stagearchive(path, tmpdir.path(), staged);
    umask(oldmask);

    status = runinstaller(staged);
    filterLogFile(nullptr, nullptr);
  }  // removes the link of a directory update, never its target
  if (status == 0 && (patchsortHasProp(update, "reconfigafter") || patchsortHasProp(update, "reconfigimmediate")))
    createReconfigureMarker();
  if (status != 0) *result = 1;
}

int addExecute(SubCommand*, int, char**) {
  checkZoneCompatibility();
  spooldir = spoolDirectory(spooldir);
  backoutdir = configGet("fixwise.backout.directory");
  int result = 0;
  patchsort(spoolPaths(spooldir, multiPatchArray()), addCB, &result);
  return result;
}

const char** add_usage(SubCommand*) {
  static const char* ret[3];
  ret[0] = tr("mendor add\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name ...\n    -x mlist=system-list-file\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n");
  ret[1] = tr("mendor add -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n");
  ret[2] = nullptr;
  return ret;
}

MultiPatchSubCommand MPadd = {
    {"add", "d:n:i:x:C:D:H:LVhl:p:r:u:", mendorCommand, addParseOpt, mendorParseLongOpt, multiPatchValidate,
    mendorAuthCheckTAMW, addExecute, add_usage, add_usage},
    nullptr,
    1};

}  // namespace

SubCommand* addSC = &MPadd;

// System helpers: private temporary directories and their removal, the zone
// check, tool presence checks, absolute paths and update ID splitting.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "config/config.h"
#include "runtime/paths.h"
#include "runtime/terminal_text.h"
#include "runtime/util.h"
#include "runtime/util_internal.h"

namespace {

// The counter grows by 2, so 500 names are tried.
constexpr int kTmpCounterEnd = 1000;
constexpr int kTmpCounterStep = 2;

// Whether the zone check prints its STATUS lines; set on each check.
int displayTags = 0;

// The revision after the dash, read as atoi reads it (leading digits, else 0),
// without overflowing.
int revisionOf(const char* text) {
  const long value = strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::string mktmpdirUnder(const char* root) {
  const long pid = static_cast<long>(getpid());
  for (int counter = 0; counter < kTmpCounterEnd; counter += kTmpCounterStep) {
    const std::string path =
        std::string(root) + "/patchsort." + std::to_string(pid) + "." + std::to_string(counter);
    if (mkdir(path.c_str(), 0755) == 0) return path;
  }
  fatal(kExitInternal, tr("%s: can't create temporary directory"), root);
}

std::string mktmpdir() { return mktmpdirUnder(paths::kTemporaryRoot); }

// A removal ended by a signal fails as an exit code other than 0 does.
void rmrfWith(const char* rmProgram, const std::string& path) {
  if (!programSucceeded(runlStatus(rmProgram, {"rm", "-rf", path})))
    fatal(kExitInternal, tr("%s: rm -rf failed"), path.c_str());
}

void rmrf(const std::string& path) { rmrfWith(paths::kRm, path); }

// The listing tool's exit code is the zone count, the global zone included. A
// tool that cannot be run gives 1 and one ended by a signal gives 0: both mean
// no local zones.
int numzonesWith(const char* listingTool) { return runl(listingTool, {"enum_updates", "-z"}); }

int numzones() { return numzonesWith(paths::kListingTool); }

void checkZoneCompatibilityWith(const char* listingTool) {
  displayTags = configGetBoolean("fixwise.internal.statustags");
  if (numzonesWith(listingTool) < 2) return;
  const char* refusal =
      tr("This operation is not supported by this application for systems with local zones.");
  if (displayTags != 0) {
    printf("STATUS ANALYZE BEGIN\n");
    printf("STATUS ANALYZE END ANALYZE.13 \"%s\"\n", refusal);
    fflush(stdout);  // the STATUS lines come before the message, however stdout is buffered
  }
  fatal(kExitInternal, "%s", refusal);
}

void checkZoneCompatibility() { checkZoneCompatibilityWith(paths::kListingTool); }

void checkFixwise(const char* program) {
  if (access(program, X_OK) != 0)
    fatal(kExitNoFixwise, "%s", tr("This command requires Fixwise, but Fixwise is not installed."));
}

int cim_client_available(const char* program) { return access(program, X_OK) == 0 ? 1 : 0; }

void checkAbsolute(const char* path) {
  if (path[0] != '/') fatal(kExitSyntax, tr("%s:  not an absolute path"), path);
}

std::string splitid(const char* file, const std::string& id, int* revision) {
  const size_t dash = id.find('-');
  if (dash == std::string::npos) {
    const std::string shown = escapedForTerminal(id);
    if (file != nullptr) fatal(kExitBadMetadata, tr("%s: Bad update ID %s"), file, shown.c_str());
    fatal(kExitInternal, tr("Bad update ID \"%s\""), shown.c_str());
  }
  *revision = revisionOf(id.c_str() + dash + 1);
  return id.substr(0, dash);
}

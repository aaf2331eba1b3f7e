// One update's removal: the remover run with the privileged identity, its
// output filtered, and the STATUS lines a calling program reads.
#include <string>
#include <vector>

#include "commands/change_record.h"
#include "commands/remove_internal.h"
#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"
#include "runtime/filter_pass.h"

namespace removal {

// Blank lines and the remover's routine messages are dropped. A line such as "Patch 123456-01 has
// not ..." goes to standard error instead, and the null pattern at the end takes whatever no
// earlier rule named.
const FilterRule removeOutFilter[] = {
    {"^$", dropLine},
    {"^Checking installed", dropLine},
    {"^Backing out patch", dropLine},
    {"^Updremove is terminating", dropLine},
    {"^Patch [-0-9]* has not", printLineToStderr},
    {nullptr, printLine},
};

const FilterRule removeErrFilter[] = {
    {nullptr, printLineToStderr},
};

namespace {

// END line messages by remover exit code; {0} stays in the text, the ID
// follows in a field of its own.
constexpr const char* kRemoveMessages[] = {
    N_("\"Request to remove update {0} was successful.\""),
    N_("\"Request to remove update {0} failed. Usage error.\""),
    N_("\"Request to remove update {0} failed. Attempt to backout an update that hasn't been applied.\""),
    N_("\"Request to remove update {0} failed. Effective UID is not root.\""),
    N_("\"Request to remove update {0} failed. No saved files to restore.\""),
    N_("\"Request to remove update {0} failed. pkgrm failed.\""),
    N_("\"Request to remove update {0} failed. Attempt to back out an obsoleted update.\""),
    N_("\"Request to remove update {0} failed. Attempt to restore CPIO archived files failed.\""),
    N_("\"Request to remove update {0} failed. Invalid update id format.\""),
    N_("\"Request to remove update {0} failed. Prebackout script failed.\""),
    N_("\"Request to remove update {0} failed. Postbackout script failed.\""),
    N_("\"Request to remove update {0} failed. Suspended due to administrative defaults.\""),
    N_("\"Request to remove update {0} failed. Updremove could not locate the backout data.\""),
    N_("\"Request to remove update {0} failed. The relative directory supplied can't be found.\""),
    N_("\"Request to remove update {0} failed. update remove utility has been interrupted, retry update removal request.\""),
    N_("\"Request to remove update {0} failed. This update is required by an update already installed, can't back it out.\""),
    N_("\"Request to remove update {0} failed. Unable to create safe temporary directory.\""),
    N_("\"Request to remove update {0} failed. Must be running Tarvos 2.6 or greater.\""),
};
// The exit code is the index into kRemoveMessages, so the order of its entries must not change.
// The 18 entries cover codes 0 to 17.
constexpr int kKnownCodes = sizeof kRemoveMessages / sizeof kRemoveMessages[0];

// Not looked up in the message catalogue.
constexpr const char* kOtherCodeMessage =
    "\"Request to remove update {0} using the updremove utility failed with exit code {1}.\"";

// The low byte of a wait status holds the signal and the core dump flag: 9 is a death by signal 9,
// 139 is signal 11 with a core dump, and 256 (exit code 1) leaves it zero.
bool diedBySignal(int status) { return (status & 0xff) != 0; }
// The code sits in the second byte: 3840 gives 15. A death by signal gives 0 here, which looks
// like success, so diedBySignal has to be asked as well.
int exitCode(int status) { return (status >> 8) & 0xff; }

void printProgress(const RemovalRun& run) {
  // Integer division rounds down: 1 of 3 gives 33, 3 of 3 gives 100. listSize must not be zero.
  printf("STATUS PROGRESS %d ", run.processed * 100 / run.listSize);
  fputs(tr("\"Removing updates\"\n"), stdout);
}

// The progress line printed here does not yet count this update: the first of four shows 0, the
// second 25.
void printBegin(const RemovalRun& run, const char* id) {
  printf("STATUS REMOVE_PATCH BEGIN %s\n", escapedForTerminal(id).c_str());
  printProgress(run);
}

// A remover ended by a signal has no exit code of its own: its END line
// carries the status word instead.
void printEnd(const char* rawId, int status) {
  // Owns the text that id points to, so it has to live until the last printf.
  const std::string shown = escapedForTerminal(rawId);
  const char* id = shown.c_str();
  const int code = exitCode(status);
  // Exit code 5 prints REMOVE.5 with its own message. Exit code 40 prints REMOVE.255 with "40" as
  // the last field, and a death by signal 9 prints REMOVE.255 with "9".
  if (!diedBySignal(status) && code < kKnownCodes)
    printf("STATUS REMOVE_PATCH END %s REMOVE.%d %s \"%s\"\n", id, code, tr(kRemoveMessages[code]), id);
  else
    printf("STATUS REMOVE_PATCH END %s REMOVE.255 %s \"%s\" \"%d\"\n", id, kOtherCodeMessage, id,
           diedBySignal(status) ? status : code);
}

// Returns 1, so a cancelled update counts as failed. With tags it still gets a BEGIN and an END
// line and advances the progress, although the remover never ran; without tags nothing is printed.
int reportCancelled(RemovalRun& run, const char* id) {
  if (!run.showTags) return 1;
  printBegin(run, id);
  const std::string shown = escapedForTerminal(id);
  printf("STATUS REMOVE_PATCH END %s REMOVE.253 \"Removal of update {0} was cancelled.\" \"%s\"\n", shown.c_str(),
         shown.c_str());
  ++run.processed;
  printProgress(run);
  return 1;
}

// The ID was judged before the first removal (requireToolOperandIds).
int runRemover(const RemovalRun& run, const char* id) {
  std::vector<std::string> argv;
  argv.reserve(3);
  argv.emplace_back("updremove");
  if (run.transitional) argv.emplace_back("-t");
  argv.emplace_back(id);
  return runTool({.path = paths::kRemover,
                  .words = argv,
                  .identity = Identity::privileged,
                  .outTable = removeOutFilter,
                  .errTable = removeErrFilter});
}

}  // namespace

// Returns 0 when the update was removed and 1 when it failed or was cancelled. A cancel request is
// looked at only here, before the remover starts, so a removal already under way runs to its end.
int removeOne(RemovalRun& run, const char* id) {
  stopIfInterrupted();
  noteUpdateInProgress(id);
  if (cancelRequested.load(std::memory_order_relaxed)) return reportCancelled(run, id);
  printf(tr("remove patch %s"), escapedForTerminal(id).c_str());
  printf("\n");
  if (run.showTags) printBegin(run, id);
  // The begin and end records enclose the remover's run. A cancelled update has returned before
  // this point and gets neither from this function.
  recordItemBegins(id);
  const int status = runRemover(run, id);
  recordItemEnds(id, status);
  if (diedBySignal(status)) fprintf(stderr, "Patch remove utility process failed with return code %d\n", status);
  if (run.showTags) {
    ++run.processed;
    printProgress(run);
    printEnd(id, status);
  }
  // Both forms agree on an ordinary wait status: 0 is success, while 256 (exit code 1) and 9 (a
  // signal) are failures.
  const bool failed = run.showTags ? exitCode(status) != 0 || diedBySignal(status) : status != 0;
  return failed ? 1 : 0;
}

}  // namespace removal

// The texts of one entry of the record of changes and of its system log line.
#include "commands/change_entry.h"

#include <sys/wait.h>

#include "runtime/fatal.h"
#include "runtime/secrets.h"

namespace {

// Both constants are wait statuses as waitpid reports them: the exit code sits in the second byte,
// so 5 << 8 = 1280 reads back as status 5, and a bare signal number in the low bits means death by
// that signal.
constexpr int kExited5 = 5 << 8;
constexpr int kKilled = SIGKILL;

// The entry that the tests start from and then alter. It has one item that succeeded and one that
// failed, and it ends four seconds after its start, which gives 06:31:00 and 06:31:04 in the
// texts.
ChangeEntry addEntry() {
  ChangeEntry entry;
  entry.label = "Add";
  entry.doneWord = "installed";
  entry.subcommand = "add";
  entry.commandLine = {"add", "-i", "118800-04", "-i", "118100-05"};
  entry.login = "ann";
  entry.uid = 1001;
  entry.start = 1797834660;  // 2026-12-21 06:31:00 UTC
  entry.end = entry.start + 4;
  entry.items = {{"118800-04", ItemState::done}, {"118100-05", ItemState::failed, kExited5}};
  entry.exitStatus = 1;
  return entry;
}

TEST(ChangeEntry, IsWrittenAsAHeadAtTheStartAndATailAtTheEnd) {
  const ChangeEntry entry = addEntry();
  EXPECT_EQ(entryHead(entry) + entryTail(entry),
            "\nStart-Date: 2026-12-21 06:31:00 UTC\n"
            "Commandline: mendor add -i 118800-04 -i 118100-05\n"
            "Requested-By: ann (1001)\n"
            "Add: 118800-04 (installed), 118100-05 (failed: status 5)\n"
            "End-Date: 2026-12-21 06:31:04 UTC\n");
  // The system log line must stay a single line and takes the subcommand "add", where the record
  // takes the label "Add".
  EXPECT_EQ(systemLogLine(entry),
            "ann (1001): add 118800-04 (installed), 118100-05 (failed: status 5); exit status 1");
}

// The wait status counts only for a failed item; the other states are given 0.
struct OutcomeCase {
  ItemState state;
  int waitStatus;
  const char* shown;
};

TEST(ChangeEntry, ShowsEachOutcome) {
  const OutcomeCase cases[] = {
      {ItemState::done, 0, "installed"},          {ItemState::failed, kExited5, "failed: status 5"},
      {ItemState::failed, kKilled, "failed: signal 9"}, {ItemState::refused, 0, "refused"},
      {ItemState::interrupted, 0, "interrupted"}, {ItemState::notStarted, 0, "not started"},
  };
  for (const OutcomeCase& c : cases) {
    ChangeEntry entry = addEntry();
    entry.items = {{"1", c.state, c.waitStatus}};
    // Only the tail's first line, the one with the items, is compared; the end date after it is
    // the same in each case.
    EXPECT_EQ(entryTail(entry).substr(0, entryTail(entry).find('\n')), std::string("Add: 1 (") + c.shown + ")");
  }
}

struct SettleCase {
  bool interrupted;
  int exitStatus;
  const char* error;
  const char* begun;  // what an item begun shows
};

TEST(ChangeEntry, ItemsStillOpenAtTheEndAreSettledByHowTheRunEnded) {
  // Only the begun item changes; the done one and the one not started keep their states. An
  // interrupted run makes it interrupted, bad metadata or bad syntax makes it refused, and an
  // internal error makes it failed with status 127. A plain exit status 1 without an error puts it
  // back to not started.
  const SettleCase cases[] = {{true, 130, "", "interrupted"},
                              {false, kExitBadMetadata, "malformed update", "refused"},
                              {false, kExitSyntax, "bad ID", "refused"},
                              {false, kExitInternal, "/var/tmp: can't create", "failed: status 127"},
                              {false, 1, "", "not started"}};
  for (const SettleCase& c : cases) {
    ChangeEntry entry = addEntry();
    entry.error = c.error;
    entry.exitStatus = c.exitStatus;
    entry.items = {{"1", ItemState::done}, {"2", ItemState::begun}, {"3", ItemState::notStarted}};
    settleOpenItems(entry, c.interrupted);
    const std::string tail = entryTail(entry);
    EXPECT_EQ(tail.substr(0, tail.find('\n')),
              std::string("Add: 1 (installed), 2 (") + c.begun + "), 3 (not started)") << c.error;
  }
}

TEST(ChangeEntry, AnErrorIsShownInBothAndSecretsAndControlCharactersNeverAre) {
  // Registered secrets are shared by the whole process, so they are cleared before and after;
  // otherwise "hunter2" could also be masked in a later test.
  secretClear();
  secretRegister("hunter2");
  ChangeEntry entry = addEntry();
  // The seven-letter secret shows as eight asterisks. Each control character becomes a backslash
  // and three octal digits: escape gives \033, bell \007, newline \012 and carriage return \015.
  // The two bytes \xc3\xa9, a UTF-8 letter, pass unchanged.
  entry.commandLine = {"set", "a=hunter2", "b=\x1b]0;x\a"};
  entry.items = {{"a=hunter2", ItemState::notStarted}, {"b=\x1b]0;x\a", ItemState::notStarted}};
  entry.login = "l\n";
  entry.error = "hunter2: bad\r\xc3\xa9";
  const std::string items = "a=******** (not started), b=\\033]0;x\\007 (not started)";
  EXPECT_EQ(entryHead(entry), "\nStart-Date: 2026-12-21 06:31:00 UTC\nCommandline: mendor set a=******** "
                              "b=\\033]0;x\\007\nRequested-By: l\\012 (1001)\n");
  EXPECT_EQ(entryTail(entry),
            "Add: " + items + "\nError: ********: bad\\015\xc3\xa9\nEnd-Date: 2026-12-21 06:31:04 UTC\n");
  EXPECT_EQ(systemLogLine(entry), "l\\012 (1001): add " + items + "; exit status 1; Error: ********: bad\\015\xc3\xa9");
  secretClear();
}

}  // namespace

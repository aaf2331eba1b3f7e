/*
 * Keeps the record of one host-changing run from its start to process exit. startChangeRun takes
 * the host lock, writes the entry's head and registers finishRecord; while the command works, the
 * recordItem functions move items through their states in the shared active record. At exit
 * finishRecord settles what is still open, writes the tail and sends the system log line. Without
 * an active record owned by this process, the item functions do nothing, so callers need not check
 * whether the run is recorded.
 */
#include "commands/change_record.h"

#include <grp.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/change_entry.h"
#include "commands/command_table.h"
#include "config/root_steps.h"
#include "runtime/child.h"
#include "runtime/fatal.h"
#include "runtime/host_lock.h"
#include "runtime/identity.h"
#include "runtime/interrupts.h"
#include "runtime/paths.h"
#include "runtime/secrets.h"

namespace {

struct ChangeKind {
  HostChange change;
  const char* label;
  const char* doneWord;
};

// HostChange::none has no row: kindOf ends the run for a change not listed here, so a new kind of
// change needs a row before a command can use it.
constexpr ChangeKind kKinds[] = {
    {HostChange::add, "Add", "installed"},          {HostChange::remove, "Remove", "removed"},
    {HostChange::download, "Download", "downloaded"}, {HostChange::update, "Update", "installed"},
    {HostChange::set, "Set", "set"},                {HostChange::unset, "Unset", "unset"},
    {HostChange::reboot, "Reboot", "requested"},
};

constexpr const char* kEveryApplicableUpdate = "every applicable update";
constexpr const char* kRestart = "init 6";
std::string recordPath() {
  std::string path = paths::kChangeRecordDir;
  path += '/';
  path += paths::kChangeRecordName;
  return path;
}

// The run being recorded, in the process that runs the command: a forked
// child that exits leaves it alone. Never destroyed: the exit handler may
// run after static destructors.
struct ActiveRecord {
  ChangeEntry entry;
  int fd = -1;
  pid_t owner = 0;
  size_t current = SIZE_MAX;  // the item last begun
};
ActiveRecord* active = nullptr;

// A forked child inherits a copy of the pointer, but its process ID differs from owner, so it gets
// null and neither changes items nor writes a second tail.
ActiveRecord* recordHere() { return active != nullptr && active->owner == getpid() ? active : nullptr; }

const ChangeKind& kindOf(HostChange change) {
  for (const ChangeKind& kind : kKinds)
    if (kind.change == change) return kind;
  fatal(kExitInternal, "no record for this change");
}

std::vector<std::string> itemsOf(HostChange change, const Invocation& invocation, int count, char** operands) {
  if (change == HostChange::reboot) return {kRestart};
  // The two pointers act as an iterator range, giving one string per operand. For set that is the
  // whole assignment, value included; the value is masked when the texts are made.
  if (change == HostChange::set || change == HostChange::unset) return {operands, operands + count};
  // With no IDs named, one item stands for the whole run; recordEveryItemEnds can settle it
  // without knowing a single update's name.
  if (invocation.updateIds.empty()) return {kEveryApplicableUpdate};
  return invocation.updateIds;
}

// A new value given to a parameter that secret.conf holds is as secret as the
// old one: masked wherever the run is told of, the record included.
void registerSecretAssignments(HostChange change, const Invocation& invocation, int count, char** operands) {
  if (change != HostChange::set) return;
  for (int i = 0; i < count; ++i) {
    const std::string_view assignment = operands[i];
    const size_t equals = assignment.find('=');
    // The first equals sign splits the operand: "a=b=c" gives the name "a" and the value "b=c". An
    // operand without one, or with nothing after it, has no value to register.
    if (equals != std::string_view::npos && equals + 1 < assignment.size() &&
        invocation.config.isSecret(assignment.substr(0, equals)))
      secretRegister(assignment.substr(equals + 1));
  }
}

// A user ID without a password entry is recorded as its number, so a failed lookup does not stop
// the run.
std::string loginOf(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// Falls back to group 0 when the system lacks the record's group.
gid_t recordGroup() {
  const group* adm = getgrnam(paths::kChangeRecordGroup);
  return adm != nullptr ? adm->gr_gid : 0;
}

// On the way out nothing can stop any more: a failure is only said.
void writeTail(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) return;
  // Saved at once, since the calls that build the message may change errno. After a short write
  // errno need not describe the cause.
  const int error = errno;
  fprintf(stderr, tr("%s: the end of this run could not be recorded: %s\n"), recordPath().c_str(), strerror(error));
}

// The first message is kept, so a later one during the same ending does not replace it.
void noteError(const char* message) {
  if (ActiveRecord* record = recordHere(); record != nullptr && record->entry.error.empty())
    record->entry.error = message;
}

void finishRecord(int status, void*) {
  ActiveRecord* record = recordHere();
  if (record == nullptr) return;
  ChangeEntry& entry = record->entry;
  // Set before settleOpenItems, which derives the outcome of begun items from it; settling in turn
  // comes before the tail and the log line, which print those outcomes.
  entry.exitStatus = status;
  entry.end = time(nullptr);
  settleOpenItems(entry, interruptedStatus() != 0);
  writeTail(record->fd, entryTail(entry));
  openlog("mendor", LOG_PID, LOG_AUTHPRIV);
  syslog(LOG_AUTHPRIV | LOG_NOTICE, "%s", systemLogLine(entry).c_str());
  closelog();
  // From here on the item functions find no record and leave the finished entry as it is.
  active = nullptr;
}

// The first item of that name not started yet, else a new one.
ChangeItem& nextItemNamed(ActiveRecord& record, std::string_view name) {
  std::vector<ChangeItem>& items = record.entry.items;
  for (size_t i = 0; i < items.size(); ++i) {
    // Skipping items already started lets a name listed twice have two outcomes: the first begin
    // takes the first item, the second begin the next one.
    if (items[i].name != name || items[i].state != ItemState::notStarted) continue;
    record.current = i;
    return items[i];
  }
  // An index is kept rather than a pointer, because emplace_back may move the items. The returned
  // reference is likewise good only until the next item is added.
  record.current = items.size();
  return items.emplace_back(ChangeItem{std::string(name)});
}

// The item last begun when it has that name, else the next of that name.
ChangeItem* currentItem(std::string_view name) {
  ActiveRecord* record = recordHere();
  if (record == nullptr) return nullptr;
  std::vector<ChangeItem>& items = record->entry.items;
  // Before the first begin, current is SIZE_MAX and fails the bounds check. It is not reset when
  // an item ends, so a repeated report under the same name reaches the same item.
  if (record->current < items.size() && items[record->current].name == name) return &items[record->current];
  return &nextItemNamed(*record, name);
}

void holdHostLock(const char* subcommand, const std::string& login) {
  const int fd = openHostLockFile();
  if (fd < 0) fatalPerror(kExitFailure, paths::kHostLock);
  // The holder's process ID, subcommand, login and start time go along with the lock request.
  takeHostLock(fd, {.pid = getpid(), .subcommand = subcommand, .login = login, .since = time(nullptr)});
  // Held until this process ends: the descriptor is never closed.
}

ChangeEntry entryStarting(const Command& command, const std::vector<std::string>& words, const std::string& login,
                          uid_t uid) {
  const ChangeKind& kind = kindOf(command.changes);
  ChangeEntry entry;
  entry.label = kind.label;
  entry.doneWord = kind.doneWord;
  entry.subcommand = command.name;
  entry.commandLine = words;
  entry.login = login;
  entry.uid = uid;
  entry.start = time(nullptr);
  return entry;
}

}  // namespace

// Copies the words into strings of its own, so later changes to argv do not reach the record. They
// must start after the program name, which the entry's text puts in front itself.
std::vector<std::string> wordsToRecord(const Command& command, int argc, char** argv) {
  if (command.changes == HostChange::none) return {};
  return {argv, argv + argc};
}

bool changesHost(const Command& command, const Invocation& invocation) {
  return command.changes != HostChange::none && !onlyLists(command, invocation);
}

// Call once per process, before the first item begins. The order matters: secrets are registered
// before the head shows the command line, and the lock is taken before the record is opened, so
// runs holding it do not mix their entries. A failure up to the writing of the head ends the run
// before the host is changed and leaves no tail, since the exit handler is registered last.
void startChangeRun(const Command& command, const Invocation& invocation, const std::vector<std::string>& words,
                    int count, char** operands) {
  // An interrupt, or the caller's process gone, ends the run at its next step
  // through exit, never at once by the signal: the record's end is written.
  static const InterruptsDeferred untilExit;
  const uid_t uid = invokingUid();
  const std::string login = loginOf(uid);
  registerSecretAssignments(command.changes, invocation, count, operands);
  holdHostLock(command.name, login);
  const int fd = openChangeRecordFile(recordGroup());
  // Saved before recordPath and tr run, as either may overwrite errno.
  const int openError = errno;
  if (fd < 0) fatal(kExitFailure, tr("%s: the record of changes cannot be opened: %s"), recordPath().c_str(),
                    strerror(openError));
  active = new ActiveRecord{.entry = entryStarting(command, words, login, uid), .fd = fd, .owner = getpid()};
  for (std::string& name : itemsOf(command.changes, invocation, count, operands))
    active->entry.items.push_back({.name = std::move(name)});
  const std::string head = entryHead(active->entry);
  const bool written = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  const int writeError = errno;
  if (!written) fatal(kExitFailure, tr("%s: the record of changes cannot be written: %s"), recordPath().c_str(),
                      strerror(writeError));
  setFatalMessageWatcher(noteError);
  // on_exit rather than atexit, because it hands the handler the exit status that the tail and the
  // log line report.
  if (on_exit(finishRecord, nullptr) != 0) fatal(kExitInternal, "%s", tr("atexit failed"));
}

void recordItemBegins(std::string_view name) {
  if (ActiveRecord* record = recordHere()) nextItemNamed(*record, name).state = ItemState::begun;
}

// An item refused before its tool ran keeps that outcome.
void recordItemEnds(std::string_view name, int waitStatus) {
  // An item that ends without having begun is still recorded: currentItem finds it by name or adds
  // it.
  ChangeItem* item = currentItem(name);
  if (item == nullptr || item->state == ItemState::refused) return;
  item->state = programSucceeded(waitStatus) ? ItemState::done : ItemState::failed;
  item->waitStatus = waitStatus;
}

void recordItemRefused(std::string_view name) {
  if (ChangeItem* item = currentItem(name)) item->state = ItemState::refused;
}

// For a single tool run that covers all items at once: those still open share its status, while
// items already done, failed or refused keep their own outcome.
void recordEveryItemEnds(int waitStatus) {
  ActiveRecord* record = recordHere();
  if (record == nullptr) return;
  for (ChangeItem& item : record->entry.items) {
    if (item.state != ItemState::notStarted && item.state != ItemState::begun) continue;
    item.state = programSucceeded(waitStatus) ? ItemState::done : ItemState::failed;
    item.waitStatus = waitStatus;
  }
}

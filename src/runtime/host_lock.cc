/*
 * Takes an exclusive flock without blocking and, when another run has it, polls until it is free.
 * The holder's record in the same file only informs: a waiter reads it once for its message, while
 * flock alone decides who goes on. The record is written after the lock is taken, so only the
 * holder changes it. Writer and parser share one format, four lines that each end in a newline.
 */
#include "runtime/host_lock.h"

#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "runtime/child.h"
#include "runtime/fatal.h"
#include "runtime/paths.h"
#include "runtime/terminal_text.h"
#include "runtime/utc_date.h"

namespace {

// How often a waiting run looks again: flock cannot wait and watch for an
// interrupt at once without a window in which the interrupt is lost.
constexpr int kPollMilliseconds = 20;
constexpr size_t kHolderTextMax = 4096;

// EINTR counts as "not taken", like a lock held elsewhere, so the caller simply tries again; any
// other error ends the process.
bool tryLock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK && errno != EINTR) fatalPerror(kExitFailure, paths::kHostLock);
  return false;
}

std::optional<LockHolder> readHolder(int fd) {
  std::string text(kHolderTextMax, '\0');
  const ssize_t got = pread(fd, text.data(), text.size(), 0);
  if (got <= 0) return std::nullopt;
  text.resize(static_cast<size_t>(got));
  return parseLockHolder(text);
}

// Emptied first, since a shorter record would otherwise keep the tail of a longer one, and
// parseLockHolder rejects text after the fourth line.
void writeHolder(int fd, const LockHolder& self) {
  const std::string text = lockHolderText(self);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    fatalPerror(kExitFailure, paths::kHostLock);
}

void stopIfInterruptedWhileWaiting() {
  if (interruptedStatus() == 0) return;
  fputs(tr("Interrupted while waiting for the host lock; nothing was started."), stderr);
  fputc('\n', stderr);
  stopIfInterrupted();
}

void waitForLock(int fd) {
  const InterruptsDeferred deferred;
  sayWhomItWaitsFor(stderr, readHolder(fd));
  while (!tryLock(fd)) {
    stopIfInterruptedWhileWaiting();
    poll(nullptr, 0, kPollMilliseconds);
  }
  // Catches an interrupt that came after the loop's last check, when tryLock then succeeded,
  // before the caller writes its record.
  stopIfInterruptedWhileWaiting();
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The next line of text, which is consumed; false when none is left.
bool nextLine(std::string_view& text, std::string_view& line) {
  const size_t end = text.find('\n');
  // A last line without its newline does not count, so a record cut short is rejected.
  if (end == std::string_view::npos) return false;
  line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return true;
}

}  // namespace

// Pid 42, "apply", "ann" and 1000 give "42\napply\nann\n1000\n".
std::string lockHolderText(const LockHolder& holder) {
  return std::to_string(holder.pid) + "\n" + holder.subcommand + "\n" + holder.login + "\n" +
         std::to_string(static_cast<long long>(holder.since)) + "\n";
}

std::optional<LockHolder> parseLockHolder(std::string_view text) {
  std::string_view pid, subcommand, login, since;
  LockHolder holder;
  long long when = 0;
  // A newline inside a name would make a fifth line, and the whole record is refused.
  if (!nextLine(text, pid) || !nextLine(text, subcommand) || !nextLine(text, login) || !nextLine(text, since) ||
      !text.empty() || !parseNumber(pid, holder.pid) || !parseNumber(since, when))
    return std::nullopt;
  holder.subcommand = subcommand;
  holder.login = login;
  holder.since = static_cast<time_t>(when);
  return holder;
}

void sayWhomItWaitsFor(FILE* out, const std::optional<LockHolder>& holder) {
  if (!holder) {
    fputs(tr("Another run of mendor is changing the host; waiting for it to finish."), out);
  } else {
    fprintf(out, tr("mendor %s by %s (process %ld) is changing the host since %s; waiting for it to finish."),
            escapedForTerminal(holder->subcommand).c_str(), escapedForTerminal(holder->login).c_str(), holder->pid,
            utcDate(holder->since).c_str());
  }
  fputc('\n', out);
  fflush(out);
}

void takeHostLock(int fd, const LockHolder& self) {
  if (!tryLock(fd)) waitForLock(fd);
  writeHolder(fd, self);
}

// The host-wide lock that lets one run at a time change the host: an
// advisory flock on a file that only root can open. A crash leaves no stale
// lock, since the lock goes with the last descriptor of its holder.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Who holds the lock, written into the lock file by its holder.
struct LockHolder {
  long pid = 0;
  std::string subcommand;
  std::string login;
  time_t since = 0;
};

std::string lockHolderText(const LockHolder& holder);
std::optional<LockHolder> parseLockHolder(std::string_view text);
// The one line that says whom a waiting run waits for (escaped); null: the
// holder's text could not be read.
void sayWhomItWaitsFor(FILE* out, const std::optional<LockHolder>& holder);

// Takes the lock on the open lock file and writes self into it. While another
// run holds it, says once on standard error who that is and waits; an
// interrupt meanwhile ends the process with 128 + the signal before anything
// has started.
void takeHostLock(int fd, const LockHolder& self);

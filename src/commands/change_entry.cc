/*
 * Turns a ChangeEntry into the texts of the record and of the system log, without doing any input
 * or output itself. The head depends on what is known at the start of a run; the tail and the log
 * line also read the item states, the error and the exit status. Call settleOpenItems after the
 * exit status is set and before making either of those two, or items cut off midway read as not
 * started.
 */
#include "commands/change_entry.h"

#include <sys/wait.h>

#include "runtime/fatal.h"
#include "runtime/secrets.h"
#include "runtime/terminal_text.h"
#include "runtime/utc_date.h"

namespace {

// Masking comes first: once escaping has altered a secret's characters, the masker could no longer
// find it in the text.
std::string shown(std::string_view text) { return escapedForTerminal(secretMasked(text)); }

std::string failure(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return "failed: signal " + std::to_string(WTERMSIG(waitStatus));
  // A status that is neither a signal nor a normal exit is shown as its raw number.
  return "failed: status " + std::to_string(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : waitStatus);
}

std::string outcome(const ChangeEntry& entry, const ChangeItem& item) {
  switch (item.state) {
    case ItemState::done:
      return entry.doneWord;
    case ItemState::failed:
      return failure(item.waitStatus);
    case ItemState::refused:
      return "refused";
    case ItemState::interrupted:
      return "interrupted";
    case ItemState::notStarted:
    // A begun item gets here if settleOpenItems has not run, and reads like one never started.
    case ItemState::begun:
      break;
  }
  return "not started";
}

std::string itemList(const ChangeEntry& entry) {
  std::string list;
  for (const ChangeItem& item : entry.items) {
    if (!list.empty()) list += ", ";
    list += shown(item.name) + " (" + outcome(entry, item) + ")";
  }
  return list;
}

std::string joined(const std::vector<std::string>& words) {
  std::string line = "mendor";
  for (const std::string& word : words) line += " " + word;
  return line;
}

std::string requester(const ChangeEntry& entry) {
  return escapedForTerminal(entry.login) + " (" + std::to_string(entry.uid) + ")";
}

std::string errorText(const ChangeEntry& entry) { return controlCharactersEscaped(secretMasked(entry.error)); }

}  // namespace

void settleOpenItems(ChangeEntry& entry, bool interrupted) {
  const bool refused = entry.exitStatus == kExitBadMetadata || entry.exitStatus == kExitSyntax;
  for (ChangeItem& item : entry.items) {
    if (item.state != ItemState::begun) continue;
    if (interrupted) {
      item.state = ItemState::interrupted;
    } else if (entry.error.empty()) {
      item.state = ItemState::notStarted;
    } else {
      item.state = refused ? ItemState::refused : ItemState::failed;
      // Stored in the form waitpid gives, so that failure() can decode it like a tool's status:
      // exit status 1 becomes 256 and prints as "failed: status 1".
      item.waitStatus = entry.exitStatus << 8;
    }
  }
}

std::string entryHead(const ChangeEntry& entry) {
  return "\nStart-Date: " + utcDate(entry.start) + "\nCommandline: " + shown(joined(entry.commandLine)) +
         "\nRequested-By: " + requester(entry) + "\n";
}

std::string entryTail(const ChangeEntry& entry) {
  std::string tail = std::string(entry.label) + ": " + itemList(entry) + "\n";
  if (!entry.error.empty()) tail += "Error: " + errorText(entry) + "\n";
  return tail + "End-Date: " + utcDate(entry.end) + "\n";
}

std::string systemLogLine(const ChangeEntry& entry) {
  std::string line = requester(entry) + ": " + shown(entry.subcommand) + " " + itemList(entry) +
                     "; exit status " + std::to_string(entry.exitStatus);
  if (!entry.error.empty()) line += "; Error: " + errorText(entry);
  return line;
}

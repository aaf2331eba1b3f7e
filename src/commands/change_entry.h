// One entry of the record of changes (/var/log/mendkit/history.log) and the
// system log line of the same run, as plain data and the texts made of it.
// Secret values are masked and control characters escaped in every text.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// What became of one item of a run (an update, a parameter, the restart).
enum class ItemState { notStarted, begun, done, failed, refused, interrupted };

struct ChangeItem {
  std::string name;
  ItemState state = ItemState::notStarted;
  int waitStatus = 0;  // the tool's, for failed
};

struct ChangeEntry {
  const char* label = "";        // the action line's name: "Add", "Remove", ...
  const char* doneWord = "";     // the outcome of an item done: "installed", ...
  std::string subcommand;
  std::vector<std::string> commandLine;  // the words after "mendor", as given
  std::string login;
  uid_t uid = 0;
  time_t start = 0;
  std::vector<ChangeItem> items;
  std::string error;  // the message the run ended with, if it ended through one
  time_t end = 0;
  int exitStatus = 0;
};

// Items still open when the run ends (its exit status set): begun ones were
// interrupted when an interrupt ended the run; when an error ended it they
// were refused (status 125 or 126: what was given was refused) or failed
// with the run's status; the rest were not started.
void settleOpenItems(ChangeEntry& entry, bool interrupted);

// The blank line, Start-Date, Commandline and Requested-By.
std::string entryHead(const ChangeEntry& entry);
// The action line with each item's outcome, Error: when the run ended through
// an error, and End-Date.
std::string entryTail(const ChangeEntry& entry);
// "LOGIN (UID): SUBCOMMAND ITEM (OUTCOME), ...; exit status N[; Error: ...]".
std::string systemLogLine(const ChangeEntry& entry);

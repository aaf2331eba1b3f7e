// The subcommands as one constant table of plain data. The driver acts on the
// enums: it adds the update-list and common options, checks the operands,
// hands a command for other systems to the remote client, checks the
// authorization and then calls execute.
#pragma once

#include <span>
#include <vector>

#include "commands/invocation.h"

enum class Authorization { none, read, write };
enum class UpdateList { none, optional, required };  // -i and -x idlist=
enum class Operands { none, any, required };
enum class ShortOptions { ownAndCommon, none };
// What a run of the subcommand changes on the host; such runs take the
// host-wide lock and are recorded (commands/change_record.h).
enum class HostChange { none, add, remove, download, update, set, unset, reboot };

// Runs the command with what the command line gave and its operands.
using ExecuteFn = int (*)(const Invocation& invocation, int argc, char** argv);
using UsageFn = std::vector<const char*> (*)();     // translated, one text per form

// A row names its fields; those it leaves out take the defaults below. Every
// row names its authorization.
struct Command {
  const char* name;
  const char* options = "";  // the command's own option letters, getopt style
  // Those of its own options that are forwarded with a command for other
  // systems; the driver records every own option in the invocation.
  const char* forwardedOptions = "";
  Authorization authorization;
  UpdateList updates = UpdateList::none;
  Operands operands = Operands::none;
  const char* missingOperands = nullptr;  // the message for Operands::required, looked up when shown
  ShortOptions shortOptions = ShortOptions::ownAndCommon;
  ExecuteFn execute;
  UsageFn usage;
  // -x mlist= for a command without an update list (whose -x takes both forms).
  bool systemList = false;
  HostChange changes = HostChange::none;
  char readOnlyOption = '\0';  // an own option with which the run changes nothing
};

// The twelve commands in the order of the general usage listing.
std::span<const Command> commandTable();
// The command whose name is word, or null.
const Command* findCommand(const char* word);
// Whether the command as given may start a root tool that must run to its
// end: one that needs the write authorization, unless it only lists.
bool mayStartLastingRootTool(const Command& command, const Invocation& invocation);
// Whether the command was given its option that makes it only list.
bool onlyLists(const Command& command, const Invocation& invocation);

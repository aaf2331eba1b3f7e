// The subcommands as one constant table of plain data. The driver acts on the
// enums: it adds the update-list and common options, checks the operands,
// hands a command for other systems to the CIM client, checks the
// authorization and then calls execute.
#pragma once

#include <span>
#include <vector>

struct Command;

enum class Authorization { none, read, write };
enum class UpdateList { none, optional, required };  // -i and -x idlist=
enum class Operands { none, any, required };
enum class ShortOptions { ownAndCommon, none };

// Own options; returns false for a letter the command leaves to the driver.
using ParseFn = bool (*)(const Command& command, char option, const char* arg);
using ExecuteFn = int (*)(int argc, char** argv);  // the operands
using UsageFn = std::vector<const char*> (*)();     // translated, one text per form

struct Command {
  const char* name;
  const char* options;  // the command's own option letters, getopt style
  Authorization authorization;
  UpdateList updates;
  Operands operands;
  const char* missingOperands;  // the message for Operands::required, looked up when shown
  ShortOptions shortOptions;
  ParseFn parse;  // null: no options of its own
  ExecuteFn execute;
  UsageFn usage;
};

// The twelve commands in the order of the general usage listing.
std::span<const Command> commandTable();
// The command whose name is word, or null.
const Command* findCommand(const char* word);

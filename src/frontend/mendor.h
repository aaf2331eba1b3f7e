// The driver: the entry point and the common options, which fill the
// invocation (commands/invocation.h).
#pragma once

#include "commands/command_table.h"
#include "commands/invocation.h"
#include "runtime/argv.h"

int mendorMain(int argc, char** argv);
// Runs the command with its words (the command's name first); what the words
// give is recorded in invocation.
int runCommand(const Command& command, Invocation& invocation, int argc, char** argv);
struct CommandOperands {
  char** words;
  int count;
};
// The options of the command's words (its name first) parsed into invocation,
// the words for other systems among them; the operands left.
CommandOperands parseCommandLine(const Command& command, Invocation& invocation, int argc, char** argv);
[[noreturn]] void fatalSyntax(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Common options.
void parseCommonOption(const Command& command, Invocation& invocation, char option, const char* arg);
int parseLongOption(Invocation& invocation, const char* arg, const char* next);

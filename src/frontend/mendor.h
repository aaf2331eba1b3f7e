// The driver: the entry point and the common options; the lists they fill
// are the invocation's (commands/invocation.h).
#pragma once

#include "commands/command_table.h"
#include "commands/invocation.h"
#include "runtime/argv.h"

int mendorMain(int argc, char** argv);
// Runs the command with its words (the command's name first).
int runCommand(const Command& command, int argc, char** argv);
[[noreturn]] void fatalSyntax(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Common options.
void parseCommonOption(const Command& command, char option, const char* arg);
int parseLongOption(const Command& command, const char* arg, const char* next);

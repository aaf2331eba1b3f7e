// The driver: the entry point, the common options and the lists they fill.
#pragma once

#include "commands/command_table.h"
#include "runtime/argv.h"

int mendorMain(int argc, char** argv);
// Runs the command with its words (the command's name first).
int runCommand(const Command& command, int argc, char** argv);
[[noreturn]] void fatalSyntax(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Common options.
void parseCommonOption(const Command& command, char option, const char* arg);
int parseLongOption(const Command& command, const char* arg, const char* next);

extern Arglist forwardedArguments;         // forwarded to the CIM client behind the targets
extern Arglist targetSystems;  // -n targets
extern Arglist trustOptions;          // --trust
extern Arglist consoleOptions;   // console connection options
extern Arglist localOptions;        // -L

// The driver: the entry point, the common options and the lists they fill.
#pragma once

#include "commands/command_table.h"
#include "runtime/argv.h"

int mendorMain(int argc, char** argv);
// Runs the command with its words (the command's name first).
int mendorCommand(const Command& command, int argc, char** argv);
[[noreturn]] void fatalSyntax(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Common options.
void mendorParseOpt(const Command& command, char option, const char* arg);
int mendorParseLongOpt(const Command& command, const char* arg, const char* next);

extern Arglist tool_args;         // forwarded to the CIM client behind the targets
extern Arglist tool_remote_args;  // -n targets
extern Arglist vex_args;          // --trust
extern Arglist vex_remote_args;   // console connection options
extern Arglist local_args;        // -L

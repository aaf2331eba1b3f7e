// The subcommand records, the generic driver and the common options.
#pragma once

#include "runtime/argv.h"

struct SubCommand;

using CommandFn = int (*)(SubCommand* sc, int argc, char** argv);
using ParseOptFn = void (*)(SubCommand* sc, char option, const char* arg);
using ParseLongOptFn = int (*)(SubCommand* sc, const char* arg, const char* next);
using ValidateFn = void (*)(SubCommand* sc, int argc, char** argv);
using AuthCheckFn = void (*)(SubCommand* sc);
using ExecuteFn = int (*)(SubCommand* sc, int argc, char** argv);
using UsageFn = const char** (*)(SubCommand* sc);

struct SubCommand {
  const char* name;
  const char* options;
  CommandFn command;
  ParseOptFn parseOpt;
  ParseLongOptFn parseLongOpt;
  ValidateFn validate;
  AuthCheckFn authCheck;
  ExecuteFn execute;
  UsageFn subcommandUsage;
  UsageFn generalUsage;
};

struct MultiPatchSubCommand;
using ExecuteOneFn = int (*)(MultiPatchSubCommand* sc, const char* id);

// A subcommand that works on a list of update IDs.
struct MultiPatchSubCommand : SubCommand {
  ExecuteOneFn executeOne;  // the per-update action, or null
  int requireList;          // 1: at least one update ID must be given
};

// The twelve records, in the order of the general usage listing; null-ended.
extern SubCommand** subcmds[];

int mendorMain(int argc, char** argv);
int mendorCommand(SubCommand* sc, int argc, char** argv);
void mendorValidate(SubCommand* sc, int argc, char** argv);
[[noreturn]] void fatalSyntax(SubCommand* sc, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void mendorAuthCheckNONE(SubCommand* sc);
void mendorAuthCheckTAMR(SubCommand* sc);
void mendorAuthCheckTAMW(SubCommand* sc);

// Common options.
void mendorParseOpt(SubCommand* sc, char option, const char* arg);
int mendorParseLongOpt(SubCommand* sc, const char* arg, const char* next);

extern Arglist tool_args;         // forwarded to the CIM client behind the targets
extern Arglist tool_remote_args;  // -n targets
extern Arglist vex_args;          // --trust
extern Arglist vex_remote_args;   // console connection options
extern Arglist local_args;        // -L

// The update list of the command line: -i and -x idlist= files.
#pragma once

#include "frontend/mendor.h"

void multiPatchParseOpt(SubCommand* sc, char option, const char* arg);
void multiPatchValidate(SubCommand* sc, int argc, char** argv);
int multiPatchListSize();
// Null-terminated; most recently added first. The strings stay shared with the list.
const char** multiPatchArray();
// "C,B,A" for -i A -i B -i C; null for an empty list.
char* multiPatchCommaList();
int multiPatchExecute(MultiPatchSubCommand* sc, int argc, char** argv);
// Empties the update list. One subcommand runs per process, so only tests need it.
void multiPatchClear();

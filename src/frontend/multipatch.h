// The update list of the command line: -i and -x idlist= files.
#pragma once

#include "frontend/mendor.h"

void multiPatchParseOpt(SubCommand* sc, char option, const char* arg);
void multiPatchValidate(SubCommand* sc, int argc, char** argv);
int multiPatchListSize();
// Null-terminated; most recently added first. The caller frees the array
// (free), not the strings, which stay shared with the list.
const char** multiPatchArray();
// "C,B,A" for -i A -i B -i C; null for an empty list. The caller frees it (free).
char* multiPatchCommaList();
// Runs executeOne for each ID in the order given; returns the largest result, at least 0.
int multiPatchExecute(MultiPatchSubCommand* sc, int argc, char** argv);
// Empties the update list. One subcommand runs per process, so only tests need it.
void multiPatchClear();

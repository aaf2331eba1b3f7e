// The update list of the command line: -i and -x idlist= files.
#pragma once

#include <string>
#include <vector>

#include "frontend/mendor.h"

void multiPatchParseOpt(SubCommand* sc, char option, const char* arg);
void multiPatchValidate(SubCommand* sc, int argc, char** argv);
int multiPatchListSize();
// Most recently added first.
std::vector<std::string> multiPatchArray();
// "C,B,A" for -i A -i B -i C; empty for an empty list.
std::string multiPatchCommaList();
// Runs executeOne for each ID in the order given; returns the largest result, at least 0.
int multiPatchExecute(MultiPatchSubCommand* sc, int argc, char** argv);
// Empties the update list. One subcommand runs per process, so only tests need it.
void multiPatchClear();

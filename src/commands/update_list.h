// The update list of the command line: -i and -x idlist= files.
#pragma once

#include <string>
#include <vector>

// -i and -x idlist=; false for every other option.
bool parseUpdateListOption(char option, const char* arg);
int updateListSize();
// Most recently added first.
std::vector<std::string> updateIdsNewestFirst();
// "C,B,A" for -i A -i B -i C; empty for an empty list.
std::string updateIdsCommaList();
// Runs the action for each ID in the order given; returns the largest result, at least 0.
int forEachGivenUpdate(int (*action)(const char* id));
// Empties the update list. One subcommand runs per process, so only tests need it.
void clearUpdateList();

// The update list of the command line: -i and -x idlist= files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/invocation.h"

// -i and -x idlist=: adds to the invocation's update list and forwards the
// IDs; false for every other option.
bool parseUpdateListOption(Invocation& invocation, char option, const char* arg);
// An update ID of a list file: six digits, a dash and two digits.
inline constexpr size_t kListedIdLength = 9;
// The update ID that a line of a list file begins with, after blanks (spaces
// and tabs), copied into id (kListedIdLength + 1 bytes); null when the line
// begins with none, or with one followed by a digit, dash or letter.
const char* updateIdOfListLine(const char* line, char* id);
// Ends the process with status 126, naming the first ID that a root tool may
// not be given as an operand (updates/update_id.h); before any tool runs.
void requireToolOperandIds(const std::vector<std::string>& ids);
// Most recently added first.
std::vector<std::string> updateIdsNewestFirst(const std::vector<std::string>& ids);
// "C,B,A" for -i A -i B -i C; empty for an empty list.
std::string updateIdsCommaList(const std::vector<std::string>& ids);
// Runs the action for each ID in the order given; returns the largest result, at least 0.
int forEachUpdate(const std::vector<std::string>& ids, const std::function<int(const char* id)>& action);

// The runs that change the host: one at a time under the host-wide lock, and
// each one recorded in /var/log/mendkit/history.log and the system log. The
// record's end is written on every way out of the process that runs the
// command: its return, an error exit and an interrupt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "commands/invocation.h"

// The command line after "mendor", as given, for the record: empty for a
// command that never changes the host, which keeps nothing of it.
std::vector<std::string> wordsToRecord(const Command& command, int argc, char** argv);
// Whether this run of the command changes the host (remove -q does not).
bool changesHost(const Command& command, const Invocation& invocation);

// Takes the host-wide lock, waiting for the run that holds it, then opens the
// record and writes the entry's start; words are the command line after
// "mendor", as given. A record that cannot be opened ends the process (1)
// before anything has started.
void startChangeRun(const Command& command, const Invocation& invocation, const std::vector<std::string>& words,
                    int count, char** operands);

// What the commands tell the record; nothing happens while no change run
// is recorded. An item not among those named at start is added.
void recordItemBegins(std::string_view item);
void recordItemEnds(std::string_view item, int waitStatus);  // the tool's raw wait status
void recordItemRefused(std::string_view item);
// One tool run for every item of the run.
void recordEveryItemEnds(int waitStatus);

// What the units of the command front end share among themselves.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/mendor.h"

// "Usage:" and each usage string of the command, on standard error.
void printUsageFor(const Command& command);
// The general listing of every subcommand; ends the process with status 0.
[[noreturn]] void usage();
// The same listing on standard output, asked for with --help; returns 0.
int printHelp();
// Each line of text behind the prefix; a trailing newline adds no empty line.
void prefixEachLine(FILE* out, const char* prefix, const char* text);

// Hands the command to the remote client when remote options were given: the
// process is then replaced or ends. Returns only for a local command.
void handOverToRemoteClient(const Command& command, const Invocation& invocation);
// The remote client's argument vector; with masked set, the values of the
// password options are replaced, for showing to the user.
std::vector<std::string> remoteClientArguments(const Command& command, const Invocation& invocation, bool masked);
// The remote options as one line of text, password values masked.
std::string remoteOptionsText(const Invocation& invocation);
// A copy of a list of options and their values with the values of the
// password options masked. The option at place lone (if any) has no value:
// what follows it is the next option.
std::vector<std::string> maskSecrets(const std::vector<std::string>& options, int lone = -1);
// The first of the remote client's options that only mean something for
// other systems (all but --trust), or "" when none was given.
std::string clientOptionWithoutSystems(const Invocation& invocation);
// A long argument as it may be shown: "--password=secret" and
// "--rolepassword=secret", which are refused, still keep the secret hidden.
std::string maskJoinedSecret(const char* arg);

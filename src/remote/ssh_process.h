// One ssh started for one system: with several systems in a process group of
// its own, its standard input a pipe whose write end the client holds, and its
// output through pipes; a single system shares the client's group and streams.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace remote {

struct SshProcess {
  pid_t pid = -1;
  int input = -1;   // the write end of its standard input; -1 when shared or closed
  int out = -1;     // the read ends of its output; -1 when shared
  int err = -1;
};

// argv: element 0 included. Ends the process with status 1 when no process
// or pipe can be made.
SshProcess startSsh(const char* program, const std::vector<std::string>& argv, bool shared);

// As many descriptors as count systems at once need, within the hard limit;
// returns how many systems at once the limit allows.
int makeRoomForSystems(int count);

[[noreturn]] void failWithSystemError(const char* what);

}  // namespace remote

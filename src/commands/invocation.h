// What one invocation's command line gave: built by the driver while it
// parses, then handed to the command it runs.
#pragma once

#include <string>
#include <vector>

#include "config/auth.h"
#include "config/config.h"

// One of the command's own options as given; value is null for a flag.
struct GivenOption {
  char letter;
  const char* value;
};

// A run of the update list among the words forwarded to the remote client:
// before forwarded[wordAt] stand updateIds[firstId] to
// updateIds[firstId + count - 1], each after "-i".
struct ForwardedIdRun {
  size_t wordAt;
  size_t firstId;
  size_t count;
};

struct Invocation {
  HeldAuthorizations held;  // read by the driver before anything else
  Configuration config;     // read next, before the command line; -C changes it
  std::vector<std::string> forwarded;       // forwarded to the remote client behind the targets
  // The update IDs among them, kept as runs of updateIds: a run here would
  // only drop the words, twice as many as the IDs of a long update list.
  std::vector<ForwardedIdRun> forwardedIdRuns;
  std::vector<std::string> targetSystems;   // -n targets
  std::vector<std::string> clientOptions;   // --trust and the remote client's other own options
  std::vector<std::string> consoleOptions;  // console connection options
  std::vector<std::string> localOptions;    // -L, --interrupt-on-eof
  // The place in consoleOptions of a console option that was the last argument
  // and so came without a value; -1 when every option has its value. The words
  // alone cannot tell: a short option's glued value may begin with "--".
  int loneConsoleOption = -1;
  int verbosity = 0;                     // one for each -V
  bool interruptAtEndOfInput = false;    // --interrupt-on-eof (runtime/input_watch.h)
  std::vector<std::string> updateIds;    // -i and -x idlist=, in the order given
  std::vector<GivenOption> ownOptions;   // the command's own, in the order given
};

// Adds the ID to the update list, and to the words forwarded after those so far.
void addUpdateId(Invocation& invocation, const char* id);
// Every word forwarded to the remote client, the update IDs as "-i ID" where
// they were given.
std::vector<std::string> forwardedWords(const Invocation& invocation);

// The value of the last of the command's own options with this letter, or null.
const char* lastOptionValue(const Invocation& invocation, char letter);
// Whether the command's own option with this letter was given.
bool optionGiven(const Invocation& invocation, char letter);

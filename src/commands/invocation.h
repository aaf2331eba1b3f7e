// What the command line of this invocation gave beside the update list: the
// words forwarded to the remote client and the options it is handed.
#pragma once

#include "runtime/argv.h"

extern Arglist forwardedArguments;  // forwarded to the remote client behind the targets
extern Arglist targetSystems;       // -n targets
extern Arglist trustOptions;        // --trust
extern Arglist consoleOptions;      // console connection options
extern Arglist localOptions;        // -L
// The place in consoleOptions of a console option that was the last argument
// and so came without a value; -1 when every option has its value. The words
// alone cannot tell: a short option's glued value may begin with "--".
extern int loneConsoleOption;

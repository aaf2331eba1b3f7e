#include "commands/invocation.h"

Arglist forwardedArguments;
Arglist targetSystems;
Arglist trustOptions;
Arglist consoleOptions;
Arglist localOptions;
int loneConsoleOption = -1;

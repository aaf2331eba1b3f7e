// The subcommand records, each exported by its own module.
#pragma once

#include "frontend/mendor.h"

extern SubCommand* addSC;
extern SubCommand* analyzeSC;
extern SubCommand* downloadSC;
extern SubCommand* getSC;
extern SubCommand* getdocumentSC;
extern SubCommand* orderSC;
extern SubCommand* removeSC;
extern SubCommand* setSC;
extern SubCommand* unsetSC;
extern SubCommand* updateSC;
extern SubCommand* rebootSC;
extern SubCommand* listSC;

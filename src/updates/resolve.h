// Removal resolution: links the installed-update records by the relations
// that decide what has to be removed before what.
#pragma once

#include "updates/installed.h"

// Fills, for the whole inventory, each record's covers (the installed records
// it supersedes or obsoletes), the installed record that satisfies each of its
// requirements, and each record's pinnedBy (the records that must go first).
void resolve(Inventory& inventory);

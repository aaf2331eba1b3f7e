// Removal resolution: links the installed-update records by the relations
// that decide what has to be removed before what, and walks those links.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "updates/installed.h"

// Fills, for the whole inventory, each record's covers (the installed records
// it supersedes or obsoletes), the installed record that satisfies each of its
// requirements, and each record's pinnedBy (the records that must go first:
// those covering it, then those requiring it, each group in inventory order).
// An inventory whose links would not fit its 32-bit positions is refused.
UpdateStatus resolve(Inventory& inventory);

// Writes the removal order for ids, taken in the order given: for each, the
// records that pin it, directly or through others, then the update itself,
// every update once per inventory; an ID without a record gets a "not
// installed" line instead. Returns whether all of them were installed. The
// lines are not looked up in the message catalogue: callers parse them.
bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out);

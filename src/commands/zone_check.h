// The refusal of hosts with local zones, by add, remove and update.
#pragma once

#include "config/config.h"

// Returns only on a host without local zones: the listing tool, run with the
// privileged identity, exits with the zone count, the global zone included
// (a tool that cannot be started exits 1). A check ended by a signal tells
// nothing and refuses as well; with status tags the refusal is also written
// as STATUS lines.
void checkZoneCompatibility(const Configuration& config);
void checkZoneCompatibilityWith(const Configuration& config, const char* listingTool);

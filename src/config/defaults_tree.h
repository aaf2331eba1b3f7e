// The defaults tree: every file of one name at any depth below a directory.
#pragma once

#include "config/properties.h"

// Loads every regular file called name at any depth below root, links
// followed and each directory walked once, in the order the directories list
// them; an unreadable directory is passed over. A file that cannot be read
// ends the process with its path (status 1); a walk that cannot start or go
// on ends it with the message naming the walk, "nftw" (status 127).
void loadDefaultsBelow(Properties& defaults, const char* root, const char* name);

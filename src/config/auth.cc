#include "config/auth.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Placeholder identity layer: privileges and authorizations come later.
void authSetup() {}
void authDropTemporarily() {}
void authDropPermanently() {}
void authAssumeSuperPowers() {}
void authAssumeSuperPowersPermanently() {}
int authHasSuperPowers() { return 0; }
void authCheckTAMR() {}
void authCheckTAMW() {}

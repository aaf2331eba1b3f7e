// The identity switches of the set-user-ID program and the two authorizations.
#pragma once

#include <sys/types.h>

inline constexpr const char* kReadAuthorization = "tarvos.admin.mendkit.read";
inline constexpr const char* kWriteAuthorization = "tarvos.admin.mendkit.write";

// Records the privileged identity and the user's authorizations, then drops
// the privileged identity (for the time being for writers, for good otherwise).
void authSetup();
// authSetup with the authorization database read from databasePath.
void authSetupFrom(const char* databasePath);
void authDropTemporarily();
void authDropPermanently();
void authAssumeSuperPowers();             // ends the process on failure
void authAssumeSuperPowersPermanently();  // ends the process on failure
int authHasSuperPowers();
void authCheckTAMR();  // returns only when the read authorization is held
void authCheckTAMW();  // returns only when the write authorization is held

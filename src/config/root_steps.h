// The steps this process itself takes with the privileged identity; every
// other privileged action is a tool started by the child runner.
#pragma once

#include "config/properties.h"
#include "config/authdb.h"

// At start, before the privileged identity is dropped: the database may be
// readable by root only.
AuthDb readAuthorizationDatabase(const char* path);

// Adds the settings of the secrets file, which may be readable by root only;
// a missing file is no error. Only a writer still has the way back.
void loadSecrets(Properties& settings, const char* path);

// The restart marker after an update that asks for it; a failure to create it
// is reported nowhere.
void createReconfigureMarker();

// The steps this process itself takes with the privileged identity; every
// other privileged action is a tool started by the child runner.
#pragma once

#include <sys/types.h>

#include <string>

#include "config/properties.h"
#include "config/authdb.h"

// At start, before the privileged identity is dropped: the database may be
// readable by root only.
AuthDb readAuthorizationDatabase(const char* path);

// Adds the settings of the secrets file, which may be readable by root only;
// a missing file is no error. Only a writer still has the way back.
void loadSecrets(Properties& settings, const char* path);

// The host-wide lock file (runtime/host_lock.h), opened with the privileged
// identity and made root's alone (0600); its descriptor, or -1 with errno set
// (EPERM: not a regular file).
int openHostLockFile();
// The record of changes open for appending, made when missing with its
// directory: root's, mode 0640, of the group given. Its directory must be
// root's and writable by nobody else (else EPERM); its descriptor, or -1 with
// errno set.
int openChangeRecordFile(gid_t group);

// The restart marker after an update that asks for it; a failure to create it
// is reported nowhere.
void createReconfigureMarker();

// Root's private staging directory under /var/tmp, from which the installer
// is given an update; removed with removeStagingDirectory (false when that
// failed), links inside it removed, never followed.
std::string makeStagingDirectory();
bool removeStagingDirectory(const std::string& path);
// Below an open directory of the staging: a new directory, or a new regular
// file open for writing, made by root and never through a link; its
// descriptor, or -1 with errno set.
int createStagedEntry(int parent, const char* name, mode_t mode, bool directory);
// The link to an update that lies in a tree only root can change; false with
// errno set.
bool linkStagedUpdate(const std::string& update, const std::string& staged);

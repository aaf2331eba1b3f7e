// The two identities of the set-user-ID program: the invoking user's and the
// privileged one of the program's owner. The process itself runs as the user;
// a tool started by the child runner takes the identity it is given, and the
// few privileged steps of the process are the named ones of config/root_steps.h.
#pragma once

#include <sys/types.h>

enum class Identity { user, privileged };

// Records the effective identity at start as the privileged one; returns the
// real one, the invoking user's.
uid_t recordPrivilegedIdentity();
// The effective identity becomes the user's; the way back stays open.
void dropPrivilegeTemporarily();
// All three identities become the user's: no way back.
void dropPrivilegeForGood();
// The effective identity becomes the privileged one again; without a way back
// the process ends (status 1).
void raisePrivilege();
bool hasWayBackToPrivilege();
// In a child between fork and exec: the real, effective and saved user IDs
// all become the one identity. False (errno set) when the system refused.
bool becomeOnly(Identity identity);

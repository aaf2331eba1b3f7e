// The two identities of the set-user-ID program: the invoking user's and the
// privileged one of the program's owner. The process itself runs as the user;
// a tool started by the child runner takes the identity it is given, and the
// few privileged steps of the process are the named ones of config/root_steps.h.
#pragma once

#include <sys/types.h>

#include <vector>

enum class Identity { user, privileged };

// Records the effective identity at start as the privileged one, and the real
// one as the invoking user's.
void recordPrivilegedIdentity();
// The invoking user, as recorded at start. A run out of the caller's reach
// has the privileged identity as its real one, so getuid() no longer names
// the caller there.
uid_t invokingUid();
// The effective identity becomes the user's; the way back stays open.
void dropPrivilegeTemporarily();
// All three identities become the user's: no way back.
void dropPrivilegeForGood();
// The effective identity becomes the privileged one again; without a way back
// the process ends (status 1).
void raisePrivilege();
bool hasWayBackToPrivilege();
// For a run that the caller must not be able to signal, stop or trace: the
// real and saved identities become the privileged one, the effective stays
// the user's. Only with the way back open; ends the process (1) on failure.
void takePrivilegedRealIdentity();
// Whether the process took that identity: a run out of the caller's reach.
bool outOfCallersReach();

// What a tool process takes on before the exec, looked up before that
// process starts: a privileged tool gets the owner's group and supplementary groups
// from the name service, as a login would (looked up for the first privileged
// tool of the process, and the same for every later one); a tool run as the
// user keeps the user's groups.
struct ChildCredentials {
  Identity identity = Identity::user;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};
// False when the privileged identity has no entry in the name service or no
// way back is open (errno set).
bool lookUpCredentials(Identity identity, ChildCredentials& credentials);
// In a tool's process before the exec, system calls only, which change the
// calling process alone (not every thread of a program): the real,
// effective and saved user IDs all become the one identity, and for a
// privileged tool the group IDs and supplementary groups as looked up. False
// (errno set) when the system refused. Writes nothing of this program's: the
// process may share its memory.
bool becomeOnly(const ChildCredentials& credentials);
// lookUpCredentials and becomeOnly, in a process of one thread that is not a
// tool's.
bool becomeOnly(Identity identity);

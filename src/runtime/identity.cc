#include "runtime/identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runtime/fatal.h"

namespace {

constexpr uid_t kNoWayBack = static_cast<uid_t>(-1);

// The privileged identity while the way back to it is open, and the invoking
// user's. Process-wide, as the identity of the process is.
uid_t privilegedUid = kNoWayBack;
uid_t invokingUser = kNoWayBack;
bool privilegedReal = false;  // see takePrivilegedRealIdentity

// Whether the identities are (real, effective, saved); a wanted value of
// kNoWayBack is not checked. A switch that reported success without effect
// fails as well.
bool identityIs(uid_t real, uid_t effective, uid_t saved) {
  uid_t r, e, s;
  if (getresuid(&r, &e, &s) != 0) return false;
  const bool ok = (real == kNoWayBack || r == real) && e == effective && (saved == kNoWayBack || s == saved);
  if (!ok) errno = EPERM;
  return ok;
}

// The group IDs, and as many supplementary groups as asked for.
bool groupsAre(gid_t gid, size_t groups) {
  gid_t r, e, s;
  const bool ok = getresgid(&r, &e, &s) == 0 && r == gid && e == gid && s == gid &&
                  getgroups(0, nullptr) == static_cast<int>(groups);
  if (!ok) errno = EPERM;
  return ok;
}

bool becomeOnlyUid(uid_t id) { return setresuid(id, id, id) == 0 && identityIs(id, id, id); }

// The tool's process shares the caller's memory until the exec, and with it
// the C library's list of the caller's threads, which the library's own
// calls would have change identity too: the changes go straight to the
// system, for this process alone.
bool setAllUids(uid_t id) { return syscall(SYS_setresuid, id, id, id) == 0; }
bool setAllGids(gid_t id) { return syscall(SYS_setresgid, id, id, id) == 0; }
bool setGroups(const std::vector<gid_t>& groups) { return syscall(SYS_setgroups, groups.size(), groups.data()) == 0; }

// Groups first: changing them needs the privileged user ID, which is then
// still effective.
bool becomeOnlyPrivileged(const ChildCredentials& credentials) {
  if (!setAllUids(credentials.uid) || !setGroups(credentials.groups) || !setAllGids(credentials.gid)) return false;
  return identityIs(credentials.uid, credentials.uid, credentials.uid) &&
         groupsAre(credentials.gid, credentials.groups.size());
}

// The groups a login of the account would get, its own group first.
bool lookUpGroups(uid_t uid, gid_t& gid, std::vector<gid_t>& groups) {
  const passwd* entry = getpwuid(uid);
  if (entry == nullptr) {
    errno = ENOENT;
    return false;
  }
  gid = entry->pw_gid;
  int count = 16;
  groups.resize(static_cast<size_t>(count));
  while (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0)
    groups.resize(static_cast<size_t>(count));
  groups.resize(static_cast<size_t>(count));
  return true;
}

// The privileged identity's group and groups, looked up in the name service
// when its first tool starts and given to every later one of the process:
// each start would otherwise read the passwd and group databases again.
struct LookedUpGroups {
  uid_t uid = kNoWayBack;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

bool lookUpPrivilegedGroups(ChildCredentials& credentials) {
  // Made when the first tool starts: a start that runs none does no work for it.
  static LookedUpGroups known;
  if (known.uid != credentials.uid) {
    LookedUpGroups found{credentials.uid, 0, {}};
    if (!lookUpGroups(found.uid, found.gid, found.groups)) return false;
    known = std::move(found);
  }
  credentials.gid = known.gid;
  credentials.groups = known.groups;
  return true;
}

}  // namespace

void recordPrivilegedIdentity() {
  uid_t real, effective, saved;
  if (getresuid(&real, &effective, &saved) != 0) fatalPerror(kExitFailure, "getresuid");
  privilegedUid = effective;
  invokingUser = real;
}

uid_t invokingUid() { return invokingUser == kNoWayBack ? getuid() : invokingUser; }

void dropPrivilegeTemporarily() {
  const uid_t user = invokingUid();
  if (seteuid(user) != 0 || !identityIs(kNoWayBack, user, kNoWayBack)) fatalPerror(kExitFailure, "seteuid(getuid())");
}

// setuid would keep the saved identity of a process whose effective identity
// is not root (after a temporary drop, or when the program's owner is not
// root), leaving a way back; all three identities are set instead.
void dropPrivilegeForGood() {
  if (!becomeOnlyUid(invokingUid())) fatalPerror(kExitFailure, "setuid(getuid())");
  privilegedUid = kNoWayBack;
  privilegedReal = false;
}

void raisePrivilege() {
  constexpr const char* kWhat = "setuid(saveduid)";
  if (privilegedUid == kNoWayBack) {
    errno = EPERM;
    fatalPerror(kExitFailure, kWhat);
  }
  if (seteuid(privilegedUid) != 0 || !identityIs(kNoWayBack, privilegedUid, kNoWayBack))
    fatalPerror(kExitFailure, kWhat);
}

bool hasWayBackToPrivilege() { return privilegedUid != kNoWayBack; }

void takePrivilegedRealIdentity() {
  constexpr const char* kWhat = "setresuid(saveduid, getuid(), saveduid)";
  if (privilegedUid == kNoWayBack) {
    errno = EPERM;
    fatalPerror(kExitFailure, kWhat);
  }
  const uid_t user = invokingUid();
  if (setresuid(privilegedUid, user, privilegedUid) != 0 || !identityIs(privilegedUid, user, privilegedUid))
    fatalPerror(kExitFailure, kWhat);
  privilegedReal = true;
}

bool outOfCallersReach() { return privilegedReal; }

bool lookUpCredentials(Identity identity, ChildCredentials& credentials) {
  credentials.identity = identity;
  if (identity == Identity::user) {
    credentials.uid = invokingUid();
    return true;
  }
  if (privilegedUid == kNoWayBack) {
    errno = EPERM;
    return false;
  }
  credentials.uid = privilegedUid;
  return lookUpPrivilegedGroups(credentials);
}

bool becomeOnly(const ChildCredentials& credentials) {
  if (credentials.identity == Identity::privileged) return becomeOnlyPrivileged(credentials);
  return setAllUids(credentials.uid) && identityIs(credentials.uid, credentials.uid, credentials.uid);
}

bool becomeOnly(Identity identity) {
  ChildCredentials credentials;
  if (!lookUpCredentials(identity, credentials) || !becomeOnly(credentials)) return false;
  if (identity == Identity::user) privilegedUid = kNoWayBack;
  return true;
}

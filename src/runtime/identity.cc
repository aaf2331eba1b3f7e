#include "runtime/identity.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/fatal.h"

namespace {

constexpr uid_t kNoWayBack = static_cast<uid_t>(-1);

// The privileged identity while the way back to it is open. Process-wide,
// as the identity of the process is.
uid_t privilegedUid = kNoWayBack;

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

bool becomeOnlyUid(uid_t id) { return setresuid(id, id, id) == 0 && identityIs(id, id, id); }

}  // namespace

uid_t recordPrivilegedIdentity() {
  uid_t real, effective, saved;
  if (getresuid(&real, &effective, &saved) != 0) fatalPerror(kExitFailure, "getresuid");
  privilegedUid = effective;
  return real;
}

void dropPrivilegeTemporarily() {
  const uid_t user = getuid();
  if (seteuid(user) != 0 || !identityIs(user, user, kNoWayBack)) fatalPerror(kExitFailure, "seteuid(getuid())");
}

// setuid would keep the saved identity of a process whose effective identity
// is not root (after a temporary drop, or when the program's owner is not
// root), leaving a way back; all three identities are set instead.
void dropPrivilegeForGood() {
  if (!becomeOnlyUid(getuid())) fatalPerror(kExitFailure, "setuid(getuid())");
  privilegedUid = kNoWayBack;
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

bool becomeOnly(Identity identity) {
  if (identity == Identity::user) {
    privilegedUid = kNoWayBack;
    return becomeOnlyUid(getuid());
  }
  if (privilegedUid == kNoWayBack) {
    errno = EPERM;
    return false;
  }
  return becomeOnlyUid(privilegedUid);
}

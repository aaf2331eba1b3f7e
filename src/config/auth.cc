#include "config/auth.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/authdb.h"
#include "runtime/paths.h"
#include "runtime/util.h"

namespace {

constexpr uid_t kNoWayBack = static_cast<uid_t>(-1);

// The privileged identity while the way back to it is open.
uid_t saveduid = kNoWayBack;
int authorizedTAMR = 0;
int authorizedTAMW = 0;

// Ends the process when the identity switch did not give (real, effective,
// saved); a wanted value of kNoWayBack is not checked.
void requireIdentity(uid_t real, uid_t effective, uid_t saved, const char* what) {
  uid_t r, e, s;
  if (getresuid(&r, &e, &s) != 0) fatal_perror(kExitFailure, what);
  const bool ok = (real == kNoWayBack || r == real) && e == effective && (saved == kNoWayBack || s == saved);
  if (!ok) {
    errno = EPERM;
    fatal_perror(kExitFailure, what);
  }
}

// Makes id the real, effective and saved user ID, or ends the process.
void becomeOnly(uid_t id, const char* what) {
  if (setresuid(id, id, id) != 0) fatal_perror(kExitFailure, what);
  requireIdentity(id, id, id, what);
}

void requireAuthorization(int held) {
  if (held) return;
  fputs(tr("You are not authorized for this operation.\n"), stderr);
  endProcess(kExitFailure);
}

}  // namespace

void authSetup() { authSetupFrom(paths::kAuthorizations); }

void authSetupFrom(const char* databasePath) {
  saveduid = geteuid();
  authorizedTAMR = authorizedTAMW = 0;
  // Read while still privileged: the database may be readable by root only.
  const AuthDb db = authdbLoad(databasePath);
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
    const AuthUser user{entry->pw_name, entry->pw_gid};
    authorizedTAMR = authdbHolds(db, user, kReadAuthorization);
    authorizedTAMW = authdbHolds(db, user, kWriteAuthorization);
  }
  if (authorizedTAMW)
    authDropTemporarily();
  else
    authDropPermanently();
}

void authDropTemporarily() {
  const uid_t user = getuid();
  constexpr const char* kWhat = "seteuid(getuid())";
  if (seteuid(user) != 0) fatal_perror(kExitFailure, kWhat);
  requireIdentity(user, user, kNoWayBack, kWhat);
}

// setuid would keep the saved identity of a process whose effective identity
// is not root (after a temporary drop, or when the program's owner is not
// root), leaving a way back; all three identities are set instead.
void authDropPermanently() {
  becomeOnly(getuid(), "setuid(getuid())");
  saveduid = kNoWayBack;
}

void authAssumeSuperPowers() {
  constexpr const char* kWhat = "setuid(saveduid)";
  if (saveduid == kNoWayBack) {
    errno = EPERM;
    fatal_perror(kExitFailure, kWhat);
  }
  if (seteuid(saveduid) != 0) fatal_perror(kExitFailure, kWhat);
  requireIdentity(kNoWayBack, saveduid, kNoWayBack, kWhat);
}

void authAssumeSuperPowersPermanently() {
  const uid_t current = geteuid();
  becomeOnly(current, "setuid(geteuid())");
  if (current != saveduid) saveduid = kNoWayBack;
}

int authHasSuperPowers() { return saveduid != kNoWayBack; }

void authCheckTAMR() { requireAuthorization(authorizedTAMR); }
void authCheckTAMW() { requireAuthorization(authorizedTAMW); }

/*
 * Works out what the invoking user may do and gives up privilege to match. The identity is
 * recorded and the database read first, then the privilege is dropped.
 */
#include "config/auth.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "config/root_steps.h"
#include "runtime/fatal.h"
#include "runtime/identity.h"
#include "runtime/paths.h"

void requireAuthorization(bool held) {
  if (held) return;
  fputs(tr("You are not authorized for this operation.\n"), stderr);
  endProcess(kExitFailure);
}

HeldAuthorizations setUpAuthorizations() { return setUpAuthorizationsFrom(paths::kAuthorizations); }

HeldAuthorizations setUpAuthorizationsFrom(const char* databasePath) {
  recordPrivilegedIdentity();
  HeldAuthorizations held;
  const AuthDb db = readAuthorizationDatabase(databasePath);
  // A user without a password entry is looked up for nothing, so held keeps its initial values.
  if (const passwd* entry = getpwuid(invokingUid()); entry != nullptr) {
    const AuthUser user{entry->pw_name, entry->pw_gid};
    held.read = authdbHolds(db, user, kReadAuthorization);
    held.write = authdbHolds(db, user, kWriteAuthorization);
  }
  // Only the write authorization keeps a way back to privilege; a reader loses it for good.
  if (held.write)
    dropPrivilegeTemporarily();
  else
    dropPrivilegeForGood();
  return held;
}

#include "config/auth.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "config/root_steps.h"
#include "runtime/fatal.h"
#include "runtime/identity.h"
#include "runtime/paths.h"

namespace {

bool holdsRead = false;
bool holdsWrite = false;

void requireAuthorization(bool held) {
  if (held) return;
  fputs(tr("You are not authorized for this operation.\n"), stderr);
  endProcess(kExitFailure);
}

}  // namespace

void setUpAuthorizations() { setUpAuthorizationsFrom(paths::kAuthorizations); }

void setUpAuthorizationsFrom(const char* databasePath) {
  recordPrivilegedIdentity();
  holdsRead = holdsWrite = false;
  const AuthDb db = readAuthorizationDatabase(databasePath);
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
    const AuthUser user{entry->pw_name, entry->pw_gid};
    holdsRead = authdbHolds(db, user, kReadAuthorization);
    holdsWrite = authdbHolds(db, user, kWriteAuthorization);
  }
  if (holdsWrite)
    dropPrivilegeTemporarily();
  else
    dropPrivilegeForGood();
}

void requireReadAuthorization() { requireAuthorization(holdsRead); }
void requireWriteAuthorization() { requireAuthorization(holdsWrite); }

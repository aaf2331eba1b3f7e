// The authorization database of this platform: the file
// /etc/security/authorizations, lines of "NAME: MEMBERS" where a member is a
// login name or "@group". A user holds an authorization when a line for it
// names the user or one of the user's groups.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AuthUser {
  std::string login;
  gid_t primaryGroup;  // from the password entry
};

struct AuthGroup {
  gid_t gid;
  std::vector<std::string> members;  // the group database's member list
};

// Answers a group name from the group database, or nothing.
using AuthGroupLookup = std::function<std::optional<AuthGroup>(const std::string& name)>;
std::optional<AuthGroup> authdbSystemGroup(const std::string& name);

struct AuthDb {
  // Members granted each authorization, over all of its lines.
  std::map<std::string, std::vector<std::string>, std::less<>> grants;
};

// Parses the text of a database file.
AuthDb authdbParse(std::string_view text);

// Reads the database at path. A file that is missing grants nothing, silently;
// one that cannot be read, is not a regular file, is not owned by rootUid or
// is writable by group or others grants nothing and is named on standard
// error with the reason.
AuthDb authdbLoad(const char* path, uid_t rootUid = 0);

bool authdbHolds(const AuthDb& db, const AuthUser& user, std::string_view authorization,
                 const AuthGroupLookup& groups = authdbSystemGroup);

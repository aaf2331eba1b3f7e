/*
 * Reads the authorization database and answers whether a user holds an authorization. authdbLoad
 * opens the file, judges its type, owner and mode, and only then passes the text to authdbParse,
 * which builds the table that authdbHolds searches. Each failure on the way yields an empty table,
 * so an error can only take authorizations away.
 */
#include "config/authdb.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/fatal.h"
#include "runtime/whole_file.h"

namespace {

bool isMemberSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Carriage returns count as blanks, so a line ending in CR LF parses like one ending in LF.
std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Adds one line to the table: "a.b: ann, @ops" gives a.b the members "ann" and "@ops". Blank lines
// and those starting with '#' are skipped.
void parseLine(AuthDb& db, std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // grants nothing
  // A name that appears on several lines gathers the members of them all, since the entry is found
  // again rather than replaced.
  auto& members = db.grants[std::string(trim(line.substr(0, colon)))];
  std::string_view rest = line.substr(colon + 1);
  while (!rest.empty()) {
    const auto end = std::find_if(rest.begin(), rest.end(), isMemberSeparator);
    const size_t length = static_cast<size_t>(end - rest.begin());
    // Neighbouring separators, as in "ann, bob", give an empty piece, which is dropped;
    // authdbHolds relies on this when it looks at a member's first character.
    if (length > 0) members.emplace_back(rest.substr(0, length));
    // The last member has no separator after it: for "bob", length + 1 is 4 but only 3 characters
    // remain, and removing more than that is undefined.
    rest.remove_prefix(std::min(length + 1, rest.size()));
  }
}

// Why a database file is not trusted; Trusted when it is.
enum class AuthDbTrust { Trusted, NotRegular, NotOwnedByRoot, GroupWritable, OtherWritable };

struct TrustMessage {
  AuthDbTrust trust;
  const char* text;  // "%s" is the path
};

constexpr TrustMessage kTrustMessages[] = {
    {AuthDbTrust::NotRegular, N_("%s: not a regular file; no authorizations are granted")},
    {AuthDbTrust::NotOwnedByRoot, N_("%s: not owned by root; no authorizations are granted")},
    {AuthDbTrust::GroupWritable, N_("%s: writable by group; no authorizations are granted")},
    {AuthDbTrust::OtherWritable, N_("%s: writable by others; no authorizations are granted")},
};

// The first failed test names the reason, so a root-owned file of mode 0666 is reported as
// writable by group only.
AuthDbTrust judge(const struct stat& info, uid_t rootUid) {
  if (!S_ISREG(info.st_mode)) return AuthDbTrust::NotRegular;
  if (info.st_uid != rootUid) return AuthDbTrust::NotOwnedByRoot;
  if ((info.st_mode & S_IWGRP) != 0) return AuthDbTrust::GroupWritable;
  if ((info.st_mode & S_IWOTH) != 0) return AuthDbTrust::OtherWritable;
  return AuthDbTrust::Trusted;
}

void reportDistrust(const char* path, AuthDbTrust trust) {
  for (const auto& message : kTrustMessages)
    if (message.trust == trust) fprintf(stderr, tr(message.text), path);
  // The messages carry no newline of their own.
  fputc('\n', stderr);
}

void reportUnreadable(const char* path, int error) {
  fprintf(stderr, tr("%s: %s; no authorizations are granted"), path, strerror(error));
  fputc('\n', stderr);
}

}  // namespace

AuthDb authdbParse(std::string_view text) {
  AuthDb db;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    parseLine(db, text.substr(0, newline));
    // A last line without a newline is still parsed; the text is then emptied, which ends the
    // loop.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  }
  return db;
}

AuthDb authdbLoad(const char* path, uid_t rootUid) {
  // O_NONBLOCK: a FIFO in its place must not stall the program; it is refused
  // below as not a regular file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) reportUnreadable(path, errno);
    return {};
  }
  struct stat info;
  // Asks about the open descriptor, not the path, so the file judged is the file read even if the
  // path is replaced meanwhile.
  if (fstat(fd, &info) != 0) {
    reportUnreadable(path, errno);
    close(fd);
    return {};
  }
  if (const AuthDbTrust trust = judge(info, rootUid); trust != AuthDbTrust::Trusted) {
    reportDistrust(path, trust);
    close(fd);
    return {};
  }
  std::string text;
  const bool complete = readWholeFile(fd, info, text);
  // Saved at once because close may change errno before the failure is reported.
  const int readErrno = errno;
  close(fd);
  if (!complete) {
    reportUnreadable(path, readErrno);
    return {};
  }
  return authdbParse(text);
}

std::optional<AuthGroup> authdbSystemGroup(const std::string& name) {
  const group* entry = getgrnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  // Copied out because getgrnam returns storage that a later call may overwrite.
  AuthGroup result{entry->gr_gid, {}};
  for (char** member = entry->gr_mem; *member != nullptr; ++member) result.members.emplace_back(*member);
  return result;
}

// Members are tried in file order and the first match decides. Groups are looked up only when
// reached, so a login name listed earlier saves the lookup.
bool authdbHolds(const AuthDb& db, const AuthUser& user, std::string_view authorization,
                 const AuthGroupLookup& groups) {
  const auto found = db.grants.find(authorization);
  if (found == db.grants.end()) return false;
  for (const std::string& member : found->second) {
    if (member.front() != '@') {
      if (member == user.login) return true;
      continue;
    }
    if (member.size() == 1) continue;  // "@" names no group
    const auto group = groups(member.substr(1));
    // A group the lookup does not know grants nothing, and the search goes on with the next
    // member.
    if (!group) continue;
    // The primary group is compared by number because a group's member list often leaves out the
    // users who have it as their primary group.
    if (group->gid == user.primaryGroup) return true;
    if (std::find(group->members.begin(), group->members.end(), user.login) != group->members.end())
      return true;
  }
  return false;
}

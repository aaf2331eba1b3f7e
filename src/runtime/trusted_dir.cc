/*
 * Walks an absolute path from the root down and reports the first directory that fails the
 * ownership and mode tests. judgeRootDirectory rejects malformed paths by their text alone, then
 * hands ever longer prefixes to judgePrefix, which resolves each and has judgeResolved test the
 * result through judgeOne. The first verdict other than Trusted ends the walk and comes back with
 * its culprit. requireRootDirectory turns it into a message and an exit status.
 */
#include "runtime/trusted_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "runtime/secrets.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"

namespace {

struct TrustMessage {
  DirTrust trust;
  const char* text;  // the path, then the culprit
};

// Trusted has no entry, so its message stays empty.
constexpr TrustMessage kTrustMessages[] = {
    {DirTrust::NotAbsolute, N_("%s:  not an absolute path")},
    {DirTrust::DotPart, N_("%s: %s ends in . or ..")},
    {DirTrust::NotDirectory, N_("%s: %s is not a directory")},
    {DirTrust::NotOwnedByRoot, N_("%s: %s is not owned by root")},
    {DirTrust::GroupWritable, N_("%s: %s is writable by group")},
    {DirTrust::OtherWritable, N_("%s: %s is writable by others")},
    {DirTrust::Unchecked, N_("%s: %s cannot be checked")},
};

// The first failing test wins: a root-owned directory of mode 0777 is reported as OtherWritable,
// not GroupWritable. lstat does not follow a link, so one that appears after the path was resolved
// counts as no directory.
DirVerdict judgeOne(const std::string& directory, uid_t rootUid) {
  struct stat info;
  if (lstat(directory.c_str(), &info) != 0) return {DirTrust::Unchecked, directory, errno};
  if (!S_ISDIR(info.st_mode)) return {DirTrust::NotDirectory, directory};
  if (info.st_uid != rootUid) return {DirTrust::NotOwnedByRoot, directory};
  if ((info.st_mode & S_IWOTH) != 0) return {DirTrust::OtherWritable, directory};
  if ((info.st_mode & S_IWGRP) != 0) return {DirTrust::GroupWritable, directory};
  return {};
}

// Every directory from "/" down to a path free of symbolic links.
DirVerdict judgeResolved(const std::string& resolved, uid_t rootUid) {
  // For "/var/tmp" the loop judges "/" at end 0 and "/var" at end 4; the whole path is left to the
  // return below.
  for (size_t end = 0; end != std::string::npos; end = resolved.find('/', end + 1)) {
    const DirVerdict verdict = judgeOne(end == 0 ? "/" : resolved.substr(0, end), rootUid);
    if (verdict.trust != DirTrust::Trusted) return verdict;
  }
  return judgeOne(resolved, rootUid);
}

struct FreeDeleter {
  void operator()(char* p) const { free(p); }
};

// A prefix that does not resolve ends the walk: what is missing from there on
// is trusted, a dangling link is not a directory.
DirVerdict judgePrefix(const std::string& prefix, uid_t rootUid, bool* missing) {
  std::unique_ptr<char, FreeDeleter> resolved(realpath(prefix.c_str(), nullptr));
  if (resolved) return judgeResolved(resolved.get(), rootUid);
  // Saved because lstat overwrites errno. A dangling link still has an entry of its own, so lstat
  // succeeds and the prefix is not taken as missing.
  const int error = errno;
  struct stat info;
  if (error == ENOENT && lstat(prefix.c_str(), &info) != 0 && errno == ENOENT) {
    *missing = true;
    return {};
  }
  if (error == ENOENT || error == ENOTDIR) return {DirTrust::NotDirectory, prefix};
  return {DirTrust::Unchecked, prefix, error};
}

// The path up to its first "." or ".." part, or empty when it has none.
std::string upToDotPart(const std::string& path) {
  // "/a/../b" gives "/a/..". The empty part before the leading slash matches neither name.
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part(path.data() + start, end - start);
    if (part == "." || part == "..") return path.substr(0, end);
    start = end + 1;
  }
  return {};
}

}  // namespace

// Each prefix as given is resolved and judged on its own, so that a link is
// judged both where it lies and where it leads.
DirVerdict judgeRootDirectory(const std::string& path, uid_t rootUid) {
  if (path.empty() || path[0] != '/') return {DirTrust::NotAbsolute, path};
  if (std::string dotted = upToDotPart(path); !dotted.empty()) return {DirTrust::DotPart, std::move(dotted)};
  bool missing = false;
  // For "/a//b/" the prefixes judged are "/", "/a" and "/a//b": repeated and trailing slashes add
  // none.
  size_t end = path.find_first_not_of('/');
  DirVerdict verdict = judgePrefix("/", rootUid, &missing);
  while (verdict.trust == DirTrust::Trusted && !missing && end != std::string::npos) {
    end = path.find('/', end);
    verdict = judgePrefix(path.substr(0, end), rootUid, &missing);
    if (end != std::string::npos) end = path.find_first_not_of('/', end);
  }
  return verdict;
}

std::string dirTrustMessage(const std::string& shown, const DirVerdict& verdict) {
  const std::string culprit = escapedForTerminal(shown == kSecretMask ? shown : verdict.culprit);
  const std::string path = escapedForTerminal(shown);
  std::string text;
  for (const TrustMessage& message : kTrustMessages) {
    if (message.trust != verdict.trust) continue;
    // The first call only measures. The string then gets one character more for the terminating
    // null, which pop_back drops. The NotAbsolute format uses the path alone and ignores the
    // culprit.
    const int length = snprintf(nullptr, 0, tr(message.text), path.c_str(), culprit.c_str());
    text.resize(static_cast<size_t>(length) + 1);
    snprintf(text.data(), text.size(), tr(message.text), path.c_str(), culprit.c_str());
    text.pop_back();
  }
  if (verdict.trust == DirTrust::Unchecked) text += std::string(": ") + strerror(verdict.error);
  return text;
}

void requireRootDirectory(const char* path) {
  const DirVerdict verdict = judgeRootDirectory(path);
  if (verdict.trust == DirTrust::Trusted) return;
  const std::string message = dirTrustMessage(secretMasked(path), verdict);
  const bool malformed = verdict.trust == DirTrust::NotAbsolute || verdict.trust == DirTrust::DotPart;
  // Passed through "%s" because a percent sign in the path would otherwise be read as a
  // conversion.
  fatal(malformed ? kExitSyntax : kExitFailure, "%s", message.c_str());
}

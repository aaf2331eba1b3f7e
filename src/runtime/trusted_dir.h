// Whether a directory is safe for a root tool to write into and read back: it
// is absolute, has no "." or ".." part, and every part of it that exists,
// through any symbolic link, is a directory owned by root that neither its
// group nor others can write. What does not exist yet can then only be made by
// root, below a safe parent: a ".." after it would lead wherever the kernel
// resolves it once the tool has made it, so none is taken.
#pragma once

#include <sys/types.h>

#include <string>

enum class DirTrust { Trusted, NotAbsolute, DotPart, NotDirectory, NotOwnedByRoot, GroupWritable, OtherWritable, Unchecked };

struct DirVerdict {
  DirTrust trust = DirTrust::Trusted;
  std::string culprit;  // the directory that failed, as the system resolved it
  int error = 0;        // Unchecked: why it could not be looked at
};

// Judged with the identity the process has at the moment.
DirVerdict judgeRootDirectory(const std::string& path, uid_t rootUid = 0);

// The one message of each verdict, naming the path as shown; a shown path
// that is masked masks the culprit as well.
std::string dirTrustMessage(const std::string& shown, const DirVerdict& verdict);

// Returns only when the directory is trusted; a relative one or one with a
// "." or ".." part ends the process with status 126, any other distrusted one
// with status 1, before a root tool is started.
void requireRootDirectory(const char* path);

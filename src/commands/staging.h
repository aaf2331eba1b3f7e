// How add hands an update to the installer, which runs as root: in a private
// directory of root's, either as a link to an update that lies in a tree only
// root can change, or as a copy read with the invoking user's identity, links
// not followed, so that the installer sees only what the user could read and
// nothing the user can change after the check.
#pragma once

#include <string>

#include "runtime/child.h"
#include "runtime/temporary_directory.h"

class Staging {
 public:
  // Stages the update at path (a directory, or an archive that is extracted
  // as the user first). A staged path the system refuses for its length is
  // malformed metadata (125), as is an update holding anything but
  // directories and regular files, or a part the user cannot read; a failed
  // extraction ends the run (127). Nothing is left behind, whatever the way
  // out.
  Staging(const std::string& path, const std::string& id, bool isDirectory);

  // privateDir/ID: what the installer is given.
  const std::string& staged() const { return staged_; }

 private:
  // Declared first, so that it outlasts the directory: an interrupt while the
  // update is staged ends the run at the next step, through exit, which
  // removes the directory; one while the directory is removed waits for that.
  InterruptsDeferred deferred_;
  TemporaryDirectory privateDir_;  // root's; removing it removes the link of a directory update, never its target
  std::string staged_;
};

// Whether the directory, every directory above it and everything below it is
// owned by root and writable by neither group nor others, with no link or
// special file below it.
bool isRootTree(const std::string& directory);

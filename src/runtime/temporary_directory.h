// Private temporary directories that never outlive the run that made them.
#pragma once

#include <string>

// How a temporary directory is made and removed with its contents; remove
// returns whether it succeeded.
struct TreeHandlers {
  std::string (*make)();
  bool (*remove)(const std::string& path);
};

// A new directory under /var/tmp, removed with its contents at the end of its
// scope, or when the process exits before that (fatal included). A failure to
// make it, or to remove it at the end of its scope, ends the process (127).
class TemporaryDirectory {
 public:
  TemporaryDirectory();  // made and removed with the identity the process has
  explicit TemporaryDirectory(const TreeHandlers& handlers);
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  TreeHandlers handlers_;
  std::string path_;
};

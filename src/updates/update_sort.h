// Dependency ordering of a set of downloaded updates: the public face of the
// update reader and sorter. Outside this module an update is an opaque handle
// read through the three accessors.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updates/update_error.h"

struct UpdateRecord;

// The directory the pkginfo members of an update archive were extracted
// into; it goes with the handle.
class ExtractedArchive {
 public:
  virtual ~ExtractedArchive() = default;
  virtual const std::string& directory() const = 0;
};

// Extracts the pkginfo members of an archive: the command that orders the
// updates runs the tool that does it.
using ArchiveExtractor = std::function<UpdateResult<std::unique_ptr<ExtractedArchive>>(const std::string& archive)>;

// The paths of the updates to sort, each formed when it is asked for.
class UpdatePaths {
 public:
  virtual ~UpdatePaths() = default;
  virtual size_t size() const = 0;
  // The path of the update at (below size()) into *path.
  virtual void form(size_t at, std::string* path) const = 0;
  // A descriptor for listing the update directory at path, one of the paths
  // formed, as opendir opens one; -1 with errno set when it is none.
  virtual int openDirectory(const std::string& path) const;
};

// Opens name, relative to the directory open as directoryFd (or AT_FDCWD), as
// UpdatePaths::openDirectory does.
int openUpdateDirectoryAt(int directoryFd, const char* name);

// Paths held whole.
class PathList : public UpdatePaths {
 public:
  explicit PathList(const std::vector<std::string>& paths) : paths_(paths) {}
  size_t size() const override { return paths_.size(); }
  void form(size_t at, std::string* path) const override { *path = paths_[at]; }

 private:
  const std::vector<std::string>& paths_;
};

// Reads every update (each path without its ".jar" suffix), drops superseded
// and obsoleted ones, resolves requirements and then reports the updates in an
// order in which each comes after the members of the set it requires. Every
// read, and every error, comes before the first callback: an error is
// returned with nothing reported.
// onUpdate is called once per remaining update, in installation order.
UpdateStatus sortUpdates(const UpdatePaths& paths, const ArchiveExtractor& extract,
                         const std::function<void(UpdateRecord* update)>& onUpdate);
UpdateStatus sortUpdates(const std::vector<std::string>& paths, const ArchiveExtractor& extract,
                         const std::function<void(UpdateRecord* update)>& onUpdate);

// The ID and properties belong to the record and stay valid until the
// process ends.
const char* sortedUpdateId(const UpdateRecord* update);
// The path the update was read from (an archive's with ".jar"), formed from
// the paths the sort was given: asked for while the sort reports it.
std::string sortedUpdatePath(const UpdateRecord* update);
// Whether word is one of the update's property words.
bool hasUpdateProperty(const UpdateRecord* update, const char* word);

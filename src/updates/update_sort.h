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

// Reads every update (each path without its ".jar" suffix), drops superseded
// and obsoleted ones, resolves requirements and then reports the updates in an
// order in which each comes after the members of the set it requires. Every
// read, and every error, comes before the first callback: an error is
// returned with nothing reported.
// onUpdate is called once per remaining update, in installation order.
UpdateStatus sortUpdates(const std::vector<std::string>& paths, const ArchiveExtractor& extract,
                         const std::function<void(UpdateRecord* update)>& onUpdate);

// The texts belong to the record and stay valid until the process ends.
const char* sortedUpdateId(const UpdateRecord* update);
const char* sortedUpdatePath(const UpdateRecord* update);
// Whether word is one of the update's property words.
bool hasUpdateProperty(const UpdateRecord* update, const char* word);

// The installation order of downloaded updates, shared by add and order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updates/update_sort.h"

// Sorts the updates at paths as sortUpdates does, extracting the pkginfo
// files of archives with unzip, as the caller, into private temporary
// directories. An error ends the process before the first call of onUpdate.
void forEachUpdateInOrder(const UpdatePaths& paths, const std::function<void(UpdateRecord* update)>& onUpdate);

// The extractor that hands the sorter an archive's pkginfo members, as
// "*/*/pkginfo" matches them, in a private temporary directory; an archive
// unzip cannot read is an error (status 127).
UpdateResult<std::unique_ptr<ExtractedArchive>> unzipPkginfoMembers(const std::string& archive);

/*
 * Lets the update sorter look inside archives: sortUpdates receives unzipPkginfoMembers as its
 * extractor and gets back an object that owns the unpacked files. Errors travel back as results
 * and end the process only in forEachUpdateInOrder.
 */
#include "commands/update_order.h"

#include <sys/wait.h>

#include <memory>

#include "commands/update_failure.h"
#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/temporary_directory.h"

namespace {

// Ties the unpacked files to the object's lifetime, so they stay readable for as long as the
// sorter keeps it.
class UnzippedArchive : public ExtractedArchive {
 public:
  const std::string& directory() const override { return directory_.path(); }

 private:
  TemporaryDirectory directory_;
};

}  // namespace

UpdateResult<std::unique_ptr<ExtractedArchive>> unzipPkginfoMembers(const std::string& archive) {
  auto unzipped = std::make_unique<UnzippedArchive>();
  // With -o unzip overwrites without asking, so a repeated member cannot stop the run at a prompt.
  const int status = runTool(
      {.path = paths::kUnzip, .words = {"unzip", "-q", "-o", archive, "*/*/pkginfo", "-d", unzipped->directory()}});
  // 11: no member matched the pattern. A death by a signal is never success.
  const bool extracted = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 11);
  if (!extracted) return updateError(kExitInternal, tr("%s: unzip failed"), archive.c_str());
  return std::unique_ptr<ExtractedArchive>(std::move(unzipped));
}

void forEachUpdateInOrder(const UpdatePaths& paths, const std::function<void(UpdateRecord*)>& onUpdate) {
  endOnUpdateError(sortUpdates(paths, unzipPkginfoMembers, onUpdate));
}

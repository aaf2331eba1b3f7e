// Archives unpacked with unzip for the sorter, in private temporary
// directories that never outlive the extraction.
#include "commands/update_order.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/update_tree.h"

namespace {

// This process's temporary directories in /var/tmp.
std::vector<std::string> ownTemporaryDirectories() {
  // The process ID keeps the directories of tests running in parallel out of the list, and the dot
  // after it keeps 12 from matching 123.
  const std::string prefix = "patchsort." + std::to_string(getpid()) + ".";
  std::vector<std::string> own;
  for (const auto& entry : std::filesystem::directory_iterator("/var/tmp"))
    if (entry.path().filename().string().starts_with(prefix)) own.push_back(entry.path());
  return own;
}

// Collects the paths in the order in which the sorter hands over the updates. They are stored as
// strings of their own, so the result does not depend on the records after the walk.
std::vector<std::string> sortedPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> reported;
  forEachUpdateInOrder(PathList(paths), [&](UpdateRecord* update) { reported.push_back(sortedUpdatePath(update)); });
  return reported;
}

TEST(UnzipPkginfoMembers, ExtractsOnlyThePkginfoFilesUntilReleased) {
  UpdateTree tree;
  const std::string archive =
      tree.archive("A-01.jar", {{"A-01/pkg/pkginfo", "QELM_PATCHID=A-01\n"}, {"A-01/pkg/reloc/file", "payload\n"}});
  UpdateResult<std::unique_ptr<ExtractedArchive>> extracted = unzipPkginfoMembers(archive);
  ASSERT_TRUE(extracted.ok()) << extracted.error().message;
  // A copy of the name, needed after reset() has destroyed the object that knows it. That object
  // owns the directory: destroying it removes the files from disk.
  const std::string directory = extracted.value()->directory();
  EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/A-01/pkg/pkginfo"));
  // Not even the directory of the payload may appear, which shows that the member was left out and
  // not deleted afterwards by its file name.
  EXPECT_FALSE(std::filesystem::exists(directory + "/A-01/pkg/reloc"));
  extracted.value().reset();
  EXPECT_FALSE(std::filesystem::exists(directory));
}

// unzip's 11, no member matched, leaves an empty extraction.
TEST(UnzipPkginfoMembers, ArchiveWithoutPkginfoMembersIsAnEmptyExtraction) {
  UpdateTree tree;
  UpdateResult<std::unique_ptr<ExtractedArchive>> extracted =
      unzipPkginfoMembers(tree.archive("A-01.jar", {{"A-01/readme", "x\n"}}));
  ASSERT_TRUE(extracted.ok());
  EXPECT_TRUE(std::filesystem::is_empty(extracted.value()->directory()));
}

// On failure the caller gets an error and no object that could clean up, so the directory must be
// gone when the call returns.
TEST(UnzipPkginfoMembers, BrokenArchiveFailsAndLeavesNoDirectory) {
  UpdateTree tree;
  const std::string archive = tree.write("A-01.jar", "this is no zip archive\n");
  const UpdateResult<std::unique_ptr<ExtractedArchive>> extracted = unzipPkginfoMembers(archive);
  ASSERT_FALSE(extracted.ok());
  EXPECT_EQ(extracted.error().status, 127);
  EXPECT_EQ(extracted.error().message, archive + ": unzip failed");
  EXPECT_EQ(ownTemporaryDirectories(), std::vector<std::string>{});
}

// The path asked for is A-01, while the archive written is A-01.jar; the result names the archive,
// not the temporary directory its pkginfo was read from. B-01 is given first but requires A-01, so
// the order is turned round.
TEST(UpdateOrder, ArchiveIsReadFromItsExtraction) {
  UpdateTree tree;
  const std::string archive = tree.archive("A-01.jar", {{"A-01/pkg/pkginfo", "QELM_PATCHID=A-01\n"}});
  const std::string requiring = tree.update("B-01", "QELM_PATCHID=B-01\nQELM_REQUIRES=A-01\n");
  EXPECT_EQ(sortedPaths({requiring, tree.path("A-01")}), (std::vector<std::string>{archive, requiring}));
  EXPECT_EQ(ownTemporaryDirectories(), std::vector<std::string>{});
}

// The pkginfo has no QELM_PATCHID line, so the update is left out of the result and a warning
// takes its place. The directory name ends in the process ID and a further number, which the
// pattern leaves open.
TEST(UpdateOrder, WarningNamesTheExtractionDirectory) {
  UpdateTree tree;
  tree.archive("A-01.jar", {{"A-01/pkg/pkginfo", "NOTHING=1\n"}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(sortedPaths({tree.path("A-01")}), std::vector<std::string>{});
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(
      warning, std::regex("/var/tmp/patchsort\\.[0-9]+\\.[0-9]+/A-01: does not look like a software patch, ignored\n")))
      << warning;
}

// The exit happens in the child that EXPECT_EXIT starts. The pattern has no "^" and begins with a
// newline: other output has to come before the message, and "$" makes the message the last line.
TEST(UpdateOrderDeath, ErrorEndsTheProcessWithItsStatusAndMessage) {
  UpdateTree tree;
  const std::string archive = tree.write("A-01.jar", "this is no zip archive\n");
  EXPECT_EXIT(sortedPaths({tree.path("A-01")}), testing::ExitedWithCode(127), "\n" + archive + ": unzip failed\n$");
}

}  // namespace

// The updates of a download directory, opened relative to it, are read as
// their whole paths would be: the same records, warnings and errors.
#include "commands/download_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <string>
#include <vector>

#include "support/update_tree.h"

namespace {

// The IDs reported, or the error's status and message.
std::string outcome(const UpdatePaths& paths) {
  std::string reported;
  const UpdateStatus failed =
      sortUpdates(paths, noArchives, [&](UpdateRecord* update) { reported += std::string(sortedUpdateId(update)) + " "; });
  return failed ? std::to_string(failed->status) + " " + failed->message : reported;
}

constexpr const char* kComponent = "dddddddddd";

// Opens name in the directory open as fd, which it closes.
int descend(int fd, const char* name) {
  const int next = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(fd);
  return next;
}

// An update below directory whose whole path is just longer than the system
// takes, made relative to descriptors; its path below directory.
std::string makeDeepUpdate(const std::string& directory, const std::string& pkginfo) {
  std::string deep;
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (directory.size() + deep.size() < PATH_MAX) {
    EXPECT_EQ(mkdirat(fd, kComponent, 0755), 0);
    fd = descend(fd, kComponent);
    deep += std::string("/") + kComponent;
  }
  EXPECT_EQ(mkdirat(fd, "ORVXpkg", 0755), 0);
  fd = descend(fd, "ORVXpkg");
  const int file = openat(fd, "pkginfo", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(write(file, pkginfo.data(), pkginfo.size()), static_cast<ssize_t>(pkginfo.size()));
  close(file);
  close(fd);
  return deep.substr(1);
}

// Removes what makeDeepUpdate made, deepest first and through descriptors:
// it is too deep for removal by path.
void removeDeepUpdate(const std::string& directory, const std::string& deep) {
  std::vector<int> levels{open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (size_t at = 0; at < deep.size(); at += strlen(kComponent) + 1)
    levels.push_back(openat(levels.back(), kComponent, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int package = openat(levels.back(), "ORVXpkg", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  unlinkat(package, "pkginfo", 0);
  close(package);
  unlinkat(levels.back(), "ORVXpkg", AT_REMOVEDIR);
  for (size_t level = levels.size() - 1; level > 0; --level) {
    close(levels[level]);
    EXPECT_EQ(unlinkat(levels[level - 1], kComponent, AT_REMOVEDIR), 0);
  }
  close(levels[0]);
}

struct PathsCase {
  const char* name;
  const char* directory;  // below the tree
  std::vector<std::string> ids;
};

class DownloadPathsRead : public testing::TestWithParam<PathsCase> {};

TEST_P(DownloadPathsRead, AsTheirWholePaths) {
  UpdateTree tree;
  tree.update("spool/A-01", "QELM_PATCHID=A-01\n");
  tree.update("B-01", "QELM_PATCHID=B-01\n");
  // An ID that is an absolute path names the directory below the spool, not itself.
  tree.update("elsewhere/C-01", "QELM_PATCHID=C-01\n");
  tree.update("spool" + tree.path("elsewhere/C-01"), "QELM_PATCHID=C-02\n");
  // Below the spool, deeper than the system takes a whole path (only just).
  const bool deepened = GetParam().ids == std::vector<std::string>{"DEEP"};
  const std::string deep = deepened ? makeDeepUpdate(tree.path("spool"), "QELM_PATCHID=D-01\n") : "";

  const std::string directory = tree.path(GetParam().directory);
  std::vector<std::string> ids = GetParam().ids;
  for (std::string& id : ids) id = id == "ABSOLUTE" ? tree.path("elsewhere/C-01") : id == "DEEP" ? deep : id;
  const DownloadPaths relative(directory.c_str(), ids);
  std::vector<std::string> whole;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) whole.push_back(directory + "/" + *id);
  testing::internal::CaptureStderr();
  const std::string expected = outcome(PathList(whole));
  const std::string expectedWarnings = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  EXPECT_EQ(outcome(relative), expected);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expectedWarnings);
  if (deepened) removeDeepUpdate(tree.path("spool"), deep);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, DownloadPathsRead,
    testing::Values(PathsCase{"Plain", "spool", {"A-01"}}, PathsCase{"Missing", "spool", {"A-01", "Z-01"}},
                    PathsCase{"Parent", "spool", {"../B-01", "A-01"}}, PathsCase{"Empty", "spool", {""}},
                    PathsCase{"Absolute", "spool", {"ABSOLUTE"}}, PathsCase{"Overlong", "spool", {"DEEP"}},
                    PathsCase{"NoDirectory", "nonexistent", {"A-01"}}, PathsCase{"TrailingSlash", "spool/", {"A-01"}}),
    [](const testing::TestParamInfo<PathsCase>& p) { return p.param.name; });

}  // namespace

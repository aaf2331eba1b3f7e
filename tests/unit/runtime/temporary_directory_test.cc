// Temporary directories go on every way out of the process that made them.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/temporary_directory.h"
#include "runtime/fatal.h"
#include "support/scratch_dir.h"

namespace {

// Runs body in a child process that reports the directory's path in report.
template <typename Body>
std::string pathLeftBy(const ScratchDir& scratch, Body body) {
  const std::string report = scratch.file("path");
  const pid_t pid = fork();
  if (pid == 0) {
    body(report);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return readFile(report);
}

void writePath(const std::string& report, const TemporaryDirectory& dir) {
  FILE* out = fopen(report.c_str(), "w");
  fputs(dir.path().c_str(), out);
  fclose(out);
}

TEST(TemporaryDirectory, IsRemovedWithItsContentsAtTheEndOfItsScope) {
  std::string path;
  {
    const TemporaryDirectory dir;
    path = dir.path();
    std::filesystem::create_directories(path + "/sub");
    std::ofstream(path + "/sub/file") << "x";
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TemporaryDirectory, IsRemovedWhenFatalEndsTheProcess) {
  const ScratchDir scratch;
  const std::string path = pathLeftBy(scratch, [](const std::string& report) {
    const TemporaryDirectory dir;
    writePath(report, dir);
    fatal(kExitBadMetadata, "malformed");
  });
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The error filter is such a child: its exit leaves the directory to its parent.
TEST(TemporaryDirectory, AForkedChildThatExitsLeavesItInPlace) {
  const TemporaryDirectory dir;
  const pid_t pid = fork();
  if (pid == 0) exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

// Made and removed as root's private directories are, by functions of their own.
std::string makeScratchTree() {
  char path[] = "/tmp/handled.XXXXXX";
  return mkdtemp(path);
}

bool removeScratchTree(const std::string& path) {
  std::filesystem::remove_all(path);
  fputs("removed by its own handler\n", stderr);
  return true;
}

bool refuseRemoval(const std::string& path) {
  std::filesystem::remove_all(path);
  return false;
}

TEST(TemporaryDirectory, ItsOwnHandlerRemovesItWhenFatalEndsTheProcess) {
  const auto run = [] {
    const TemporaryDirectory dir(TreeHandlers{makeScratchTree, removeScratchTree});
    fatal(kExitBadMetadata, "malformed");
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(kExitBadMetadata), "malformed\nremoved by its own handler\n$");
}

TEST(TemporaryDirectory, AFailedRemovalAtTheEndOfItsScopeEndsTheProcess) {
  const auto run = [] { const TemporaryDirectory dir(TreeHandlers{makeScratchTree, refuseRemoval}); };
  EXPECT_EXIT(run(), testing::ExitedWithCode(kExitInternal), "/tmp/handled\\.[^:]*: rm -rf failed\n$");
}

}  // namespace

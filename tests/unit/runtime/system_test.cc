// System helpers: temporary directories, removal, tool presence, absolute paths.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "runtime/child.h"
#include "runtime/system_checks.h"
#include "runtime/temporary_tree.h"

namespace {

// The name holds the process id, so it matches only when built in the process that makes the
// directory. Inside EXPECT_EXIT that is the forked child, not the test runner.
std::string tmpName(const std::string& root, int counter) {
  return root + "/patchsort." + std::to_string(getpid()) + "." + std::to_string(counter);
}

// ---- checkAbsolute, requireExecutable, remoteClientAvailable ----------------------

TEST(CheckAbsolute, AcceptsOnlyPathsBeginningWithSlash) {
  checkAbsolute("/var/spool/patch");
  EXPECT_EXIT(checkAbsolute(""), testing::ExitedWithCode(126), "^:  not an absolute path\n$");
  EXPECT_EXIT(checkAbsolute("spool/patch"), testing::ExitedWithCode(126),
              "^spool/patch:  not an absolute path\n$");
}

TEST(ProgramPresence, ExecutableProgramPasses) {
  ScratchDir dir;
  const std::string tool = dir.script("tool", "exit 0");
  // Mode 0644 gives a file that exists but cannot be executed, so a check for existence alone
  // would wrongly pass it.
  const std::string plain = dir.write("plain", "", 0644);
  requireExecutable(tool.c_str());
  EXPECT_TRUE(remoteClientAvailable(tool.c_str()));
  EXPECT_FALSE(remoteClientAvailable(plain.c_str()));
  EXPECT_FALSE(remoteClientAvailable(dir.file("missing").c_str()));
  // A file without execute permission and a missing one must end with the same status and message.
  for (const std::string& absent : {plain, dir.file("missing")})
    EXPECT_EXIT(requireExecutable(absent.c_str()), testing::ExitedWithCode(124),
                "^This command requires Fixwise, but Fixwise is not installed\\.\n$");
}

// ---- makeTemporaryDirectory ---------------------------------------------------

class TmpDir : public testing::Test {
 protected:
  // The umask belongs to the whole process. Fixing it at 022 keeps the runner's own mask from
  // deciding the 0755 expected below, and TearDown puts the old one back for later tests.
  void SetUp() override { oldMask = umask(022); }
  void TearDown() override { umask(oldMask); }
  ScratchDir root;
  mode_t oldMask = 0;
};

// The first directory still exists when the second is asked for, so the names end in 0 and then 2.
TEST_F(TmpDir, CounterGrowsByTwo) {
  const std::string first = makeTemporaryDirectoryUnder(root.path().c_str());
  const std::string second = makeTemporaryDirectoryUnder(root.path().c_str());
  EXPECT_EQ(first, tmpName(root.path(), 0));
  EXPECT_EQ(second, tmpName(root.path(), 2));
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// Names 0, 2, ... 996 are 499 taken ones, which leaves 998 as the five hundredth and last to try.
TEST_F(TmpDir, LastOfTheFiveHundredNamesIs998) {
  // The lambda runs in the death test's child, so the comparison is reported through the exit
  // status; a failed EXPECT there would not reach the parent.
  auto lastFree = [this] {
    for (int counter = 0; counter < 998; counter += 2) mkdir(tmpName(root.path(), counter).c_str(), 0700);
    const std::string path = makeTemporaryDirectoryUnder(root.path().c_str());
    _exit(path == tmpName(root.path(), 998) ? 0 : 1);
  };
  EXPECT_EXIT(lastFree(), testing::ExitedWithCode(0), "");
}

// Here 998 is taken too, so all 500 names fail.
TEST_F(TmpDir, EndsAfterFiveHundredFailures) {
  auto allTaken = [this] {
    for (int counter = 0; counter < 1000; counter += 2) mkdir(tmpName(root.path(), counter).c_str(), 0700);
    makeTemporaryDirectoryUnder(root.path().c_str());
  };
  EXPECT_EXIT(allTaken(), testing::ExitedWithCode(127),
              "^" + root.path() + ": can't create temporary directory\n$");
  // A root that is a regular file makes every attempt fail for another reason than a taken name,
  // yet the ending is the same.
  const std::string notADirectory = root.write("file", "");
  EXPECT_EXIT(makeTemporaryDirectoryUnder(notADirectory.c_str()), testing::ExitedWithCode(127),
              "^" + notADirectory + ": can't create temporary directory\n$");
}

// Only the prefix is compared, because other names in the shared /var/tmp could push the counter
// past 0. The directory lies outside any ScratchDir, so the test removes it itself.
TEST_F(TmpDir, ProgramUsesVarTmp) {
  const std::string path = makeTemporaryDirectory();
  EXPECT_EQ(path.rfind("/var/tmp/patchsort." + std::to_string(getpid()) + ".", 0), 0u) << path;
  EXPECT_EQ(rmdir(path.c_str()), 0);
}

// ---- removeTree ---------------------------------------------------------------

class Removal : public testing::Test {
 protected:
  // The script appends its own path and arguments to the calls file before body runs, so the call
  // is recorded even when body fails or kills the shell.
  std::string standInRm(const std::string& body) {
    return dir.script("rm", "echo \"$0 $*\" >> " + dir.file("calls") + "\n" + body);
  }
  ScratchDir dir;
};

TEST_F(Removal, RunsRmRfOnThePath) {
  const std::string rm = standInRm("exit 0");
  removeTreeWith(rm.c_str(), "/var/tmp/patchsort.1.0");
  EXPECT_EQ(readFile(dir.file("calls")), rm + " -rf /var/tmp/patchsort.1.0\n");
}

// The echo shows the program's path, then the command under the plain name rm. Echoing is switched
// off again before the check so that later tests run without it.
TEST_F(Removal, VerboseRunEchoesTheCommand) {
  const std::string rm = standInRm("exit 0");
  setToolRunsEchoed(true);
  testing::internal::CaptureStderr();
  removeTreeWith(rm.c_str(), "/var/tmp/patchsort.1234.0");
  const std::string echo = testing::internal::GetCapturedStderr();
  setToolRunsEchoed(false);
  EXPECT_EQ(echo, rm + ": rm -rf /var/tmp/patchsort.1234.0\n");
}

TEST_F(Removal, FailureOrSignalDeathIsAFailure) {
  // With $$ the script's shell kills itself, so the caller sees death by a signal instead of an
  // exit status.
  for (const char* body : {"exit 1", "kill -KILL $$", "kill -SEGV $$"})
    EXPECT_FALSE(removeTreeWith(standInRm(body).c_str(), "/var/tmp/x")) << body;
  testing::internal::CaptureStderr();
  // No script was written under this name, so the run fails before any rm starts, and the system's
  // reason must appear on standard error.
  EXPECT_FALSE(removeTreeWith(dir.file("no-rm").c_str(), "/var/tmp/x"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file or directory"), std::string::npos);
}

}  // namespace

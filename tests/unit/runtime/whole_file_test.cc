// Small files read whole: a regular file in one read when fstat told its
// size, anything else until a read gives nothing, and a file that changed
// size after fstat still read to its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "runtime/whole_file.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"

namespace {

// The text read from the file at path, given the size fstat is said to have
// told (its real one when negative).
std::string readWith(const std::string& path, off_t toldSize) {
  const int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  struct stat info;
  EXPECT_EQ(fstat(fd, &info), 0);
  if (toldSize >= 0) info.st_size = toldSize;
  std::string text = "kept:";
  EXPECT_TRUE(readWholeFile(fd, info, text));
  close(fd);
  return text;
}

struct SizeCase {
  const char* name;
  size_t size;
  off_t told;  // what fstat is said to have told; -1: the truth
};

class WholeFile : public testing::TestWithParam<SizeCase> {};

TEST_P(WholeFile, ReadsEveryByteAfterWhatTheTextHeld) {
  ScratchDir dir;
  std::string content(GetParam().size, 'x');
  for (size_t n = 0; n < content.size(); n += 97) content[n] = '\n';
  const std::string path = dir.write("file", content);
  EXPECT_EQ(readWith(path, GetParam().told), "kept:" + content);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeFile,
                         testing::Values(SizeCase{"Empty", 0, -1}, SizeCase{"Small", 487, -1},
                                         SizeCase{"LargerThanABlock", 20000, -1},
                                         SizeCase{"GrewAfterItsSizeWasTold", 9000, 100},
                                         SizeCase{"ShrankAfterItsSizeWasTold", 300, 5000}),
                         CaseName());

// A pipe's reads come short long before its end.
TEST(WholeFileOfAPipe, IsReadUntilItsWriterCloses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(fds[0]);
    for (int n = 0; n < 3; ++n) {
      if (write(fds[1], "part\n", 5) != 5) _exit(1);
      usleep(20000);
    }
    _exit(0);
  }
  close(fds[1]);
  struct stat info;
  ASSERT_EQ(fstat(fds[0], &info), 0);
  std::string text;
  EXPECT_TRUE(readWholeFile(fds[0], info, text));
  close(fds[0]);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(text, "part\npart\npart\n");
}

TEST(WholeFileOfADirectory, IsAReadError) {
  ScratchDir dir;
  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  std::string text;
  errno = 0;
  EXPECT_FALSE(readWholeFile(fd, info, text));
  EXPECT_EQ(errno, EISDIR);
  close(fd);
}

}  // namespace

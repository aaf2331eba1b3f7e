// The pkginfo line reader against fgets with the 5000-byte buffer it stands
// in for: the same lines, lengths and bytes, however the file is cut.
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/random_runs.h"
#include "support/update_tree.h"
#include "updates/pkginfo_lines.h"

namespace {

using Lines = std::vector<std::string>;

Lines byFgets(const std::string& file) {
  Lines lines;
  FILE* stream = fopen(file.c_str(), "r");
  char line[5000];
  for (;;) {
    // The last zero byte tells where the bytes read end.
    memset(line, '\n', sizeof line);
    if (fgets(line, sizeof line, stream) == nullptr) break;
    const auto* end = static_cast<const char*>(memrchr(line, '\0', sizeof line));
    lines.emplace_back(static_cast<const char*>(line), end);
  }
  fclose(stream);
  return lines;
}

Lines byReader(const std::string& file) {
  Lines lines;
  const int fd = open(file.c_str(), O_RDONLY);
  PkginfoLines reader(fd);
  PkginfoLines::Line spare;
  std::string_view line;
  while (!(line = reader.next(&spare)).empty()) lines.emplace_back(line);
  close(fd);
  return lines;
}

// Runs of one byte whose lengths fall around the line limit and the block
// size, with newlines and zero bytes between them.
std::string randomText(std::mt19937* random) {
  static const int lengths[] = {0, 1, 2, 4997, 4998, 4999, 5000, 5001, 9997, 9998, 16383, 16384, 16385};
  return testsupport::randomRuns(random, lengths, std::string_view("a\n\0=", 4), 6);
}

TEST(PkginfoLines, CutsEveryFileAsFgetsDoes) {
  UpdateTree tree;
  std::mt19937 random(13);
  for (int round = 0; round < 100; ++round) {
    const std::string text = randomText(&random);
    const std::string file = tree.write("pkginfo", text);
    ASSERT_EQ(byReader(file), byFgets(file)) << "round " << round << ", " << text.size() << " bytes";
  }
}

TEST(PkginfoLines, DirectoryReadsAsAnEmptyFile) {
  UpdateTree tree;
  tree.write("dir/file", "");
  EXPECT_EQ(byFgets(tree.path("dir")), Lines{});
  EXPECT_EQ(byReader(tree.path("dir")), Lines{});
}

}  // namespace

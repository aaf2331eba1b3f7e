// The lines of a list file against fgets with the 1000-byte buffer they
// stand in for: the same first pieces, however the file's lines fall on the
// blocks it is read in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commands/listfile.h"
#include "support/random_runs.h"
#include "support/driver_state.h"

namespace {

using Pieces = std::vector<std::string>;

// What the list's lines were once cut into: each line's first piece, up to
// its newline or first zero byte.
Pieces listLinesByFgets(const char* path) {
  Pieces pieces;
  FILE* file = fopen(path, "r");
  char piece[1000];
  bool continued = false;
  for (;;) {
    piece[999] = 'X';
    if (fgets(piece, sizeof piece, file) == nullptr) break;
    const bool lineGoesOn = piece[999] == '\0' && piece[998] != '\n';
    piece[strcspn(piece, "\n")] = '\0';
    if (!continued) pieces.emplace_back(piece);
    continued = lineGoesOn;
  }
  fclose(file);
  return pieces;
}

Pieces listLinesRead(const char* path) {
  Pieces pieces;
  forEachListLine(path, [&pieces](const char* line) { pieces.emplace_back(line); });
  return pieces;
}

// Runs of one byte whose lengths fall around the piece and the block size.
std::string randomListText(std::mt19937* random) {
  static const int lengths[] = {0, 1, 9, 997, 998, 999, 1000, 1001, 1998, 65535, 65536, 65537};
  return testsupport::randomRuns(random, lengths, std::string_view("1\n\0 ", 4), 8);
}

TEST(ListFileLines, CutAsFgetsCutThem) {
  std::mt19937 random(29);
  for (int round = 0; round < 150; ++round) {
    const std::string text = randomListText(&random);
    const testsupport::TempFile file(text);
    ASSERT_EQ(listLinesRead(file.path()), listLinesByFgets(file.path())) << "round " << round << ", " << text.size()
                                                                        << " bytes";
  }
}

}  // namespace

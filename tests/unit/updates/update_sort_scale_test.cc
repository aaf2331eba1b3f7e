// The sorter on a download directory of the size real update sets reach:
// every update reported once, after the members it requires.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "updates/update_sort.h"
#include "support/update_tree.h"

namespace {

constexpr int kUpdates = 5000;

std::string idOf(int n, int revision) {
  char id[16];
  snprintf(id, sizeof id, "%06d-%02d", 100000 + n, revision);
  return id;
}

void record(void* context, UpdateRecord* update) {
  static_cast<std::vector<std::string>*>(context)->push_back(sortedUpdateId(update));
}

TEST(Scale, LongRequirementChainsAndManyRevisions) {
  UpdateTree tree;
  std::vector<std::string> paths;
  std::map<std::string, std::vector<std::string>> requirements;
  // Update n requires n+1 (a chain as deep as the set) and n+7; every tenth
  // base is also present at a lower revision, which must be dropped.
  for (int n = 0; n < kUpdates; ++n) {
    const std::string id = idOf(n, 2);
    std::string pkginfo = "QELM_PATCHID=" + id + "\n";
    if (n + 1 < kUpdates) {
      pkginfo += "QELM_REQUIRES=" + idOf(n + 1, 1) + (n + 7 < kUpdates ? " " + idOf(n + 7, 2) : "") + "\n";
      requirements[id].push_back(idOf(n + 1, 2));
      if (n + 7 < kUpdates) requirements[id].push_back(idOf(n + 7, 2));
    }
    paths.push_back(tree.update(id, pkginfo));
    if (n % 10 == 0) paths.push_back(tree.update(idOf(n, 1), "QELM_PATCHID=" + idOf(n, 1) + "\n"));
  }
  std::vector<std::string> reported;
  EXPECT_FALSE(sortUpdates(paths, noArchives, [&](UpdateRecord* update) { record(&reported, update); }));

  ASSERT_EQ(reported.size(), static_cast<size_t>(kUpdates));
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < reported.size(); ++i) EXPECT_TRUE(position.emplace(reported[i], i).second);
  for (const auto& [id, needed] : requirements)
    for (const std::string& other : needed) EXPECT_LT(position.at(other), position.at(id)) << id << " needs " << other;
  EXPECT_EQ(reported.front(), idOf(kUpdates - 1, 2));
}

}  // namespace

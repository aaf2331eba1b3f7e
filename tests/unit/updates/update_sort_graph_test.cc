// The sorter on a real-world update cross-reference (support/update_graph.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "updates/update_sort.h"
#include "support/update_graph.h"
#include "support/update_tree.h"

namespace {

// Builds a tree of update directories from a stored cross-reference, sorts it and checks the
// reported order against the requirements. Each graph entry becomes pkginfo text, sortUpdates
// hands the remaining updates to record, and the test then looks up the position of every
// requirement by its base. A requirement reported too late is accepted only when reaches finds a
// way back to the update that needs it, which means the two lie on a cycle.
std::string baseOf(const std::string& id) { return id.substr(0, id.find('-')); }
int revisionOf(const std::string& id) { return atoi(id.c_str() + id.find('-') + 1); }

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : " ") + id;
  return text;
}

// Whether update from leads through requirements to an update of base.
bool reaches(const std::map<std::string, const GraphUpdate*>& byId, const std::string& from, const std::string& base) {
  std::vector<std::string> todo{from};
  std::set<std::string> seen;
  while (!todo.empty()) {
    const std::string id = todo.back();
    todo.pop_back();
    auto update = byId.find(id);
    // The seen set ends the walk on cyclic requirements; an ID without an entry of its own is a
    // dead end.
    if (!seen.insert(id).second || update == byId.end()) continue;
    for (const std::string& needed : update->second->requirements) {
      if (baseOf(needed) == base) return true;
      todo.push_back(needed);
    }
  }
  return false;
}

void record(void* context, UpdateRecord* update) {
  static_cast<std::vector<std::string>*>(context)->push_back(sortedUpdateId(update));
}

TEST(RealWorldGraph, EveryUpdateAfterTheSameBaseItRequires) {
  const std::vector<GraphUpdate> graph = readUpdateGraph(updateGraphPath());
  // An empty graph would pass every loop below without checking anything.
  ASSERT_FALSE(graph.empty()) << "no updates in " << updateGraphPath();
  UpdateTree tree;
  std::vector<std::string> paths;
  for (const GraphUpdate& u : graph) {
    paths.push_back(tree.update(u.id, "QELM_PATCHID=" + u.id + "\nQELM_REQUIRES=" + joined(u.requirements) +
                                          "\nQELM_OBSOLETES=" + joined(u.obsoletes) + "\n"));
  }
  std::vector<std::string> reported;
  EXPECT_FALSE(sortUpdates(paths, noArchives, [&](UpdateRecord* update) { record(&reported, update); }));

  std::map<std::string, size_t> position;  // by base: one update per base remains
  // emplace fails on a base already present, so two reported revisions of one base fail here.
  for (size_t i = 0; i < reported.size(); ++i) EXPECT_TRUE(position.emplace(baseOf(reported[i]), i).second);
  std::map<std::string, const GraphUpdate*> byId;
  for (const GraphUpdate& u : graph) byId[u.id] = &u;
  for (size_t i = 0; i < reported.size(); ++i) {
    for (const std::string& needed : byId.at(reported[i])->requirements) {
      auto found = position.find(baseOf(needed));
      // A requirement binds the order only if it is met: with B-02 reported, a need for B-03 is
      // skipped, as is a base that was not reported.
      if (found == position.end() || revisionOf(reported[found->second]) < revisionOf(needed)) continue;
      if (found->second > i) {  // allowed only where a requirement cycle was cut
        EXPECT_TRUE(reaches(byId, reported[found->second], baseOf(reported[i]))) << reported[i] << " needs " << needed;
      }
    }
  }
}

}  // namespace

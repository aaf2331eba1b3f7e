// The sorter against a plain model of its rules, written with strings and
// whole scans: random sets of updates whose bases take every form the sorter
// numbers apart (six digits, short, long), IDs replaced in a list by a higher
// revision, obsoleters, requirement cycles and self-obsoletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "updates/update_sort.h"
#include "support/update_tree.h"

namespace {

std::string baseOf(const std::string& id) { return id.substr(0, id.find('-')); }
// atoi has no defined result beyond an int, so the revisions used here must stay small. Both
// helpers expect an ID with a dash.
int revisionOf(const std::string& id) { return atoi(id.c_str() + id.find('-') + 1); }

struct Update {
  std::string id;
  std::vector<std::string> requirements;  // as written
  std::vector<std::string> obsoletes;
};

// One ID per base, where the base was first named, at its highest revision.
std::vector<std::string> reduced(const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  for (const std::string& id : ids) {
    bool named = false;
    for (std::string& other : kept) {
      if (baseOf(other) != baseOf(id)) continue;
      named = true;
      // Only a strictly higher revision replaces the text, and it does so in place: A-01,
      // 123456-02, A-03 becomes A-03, 123456-02. With "3x" followed by "03", both 3, the first
      // spelling stays.
      if (revisionOf(id) > revisionOf(other)) other = id;
    }
    if (!named) kept.push_back(id);
  }
  return kept;
}

// The rules, one scan each; the reported paths' indexes, or the error's message.
class Model {
 public:
  explicit Model(std::vector<Update> set) : set_(std::move(set)), present_(set_.size(), true) {
    for (Update& u : set_) u.requirements = reduced(u.requirements), u.obsoletes = reduced(u.obsoletes);
  }

  // Works in three passes whose order matters: duplicates of a base are dropped, then obsoleted
  // bases, and only then are the survivors ordered. An error returns before the last pass, leaving
  // reported untouched.
  std::string sort(std::vector<size_t>* reported) {
    for (size_t i = 0; i < set_.size(); ++i)
      for (size_t j = 0; j < set_.size(); ++j)
        if (j != i && baseOf(set_[j].id) == baseOf(set_[i].id) && revisionOf(set_[j].id) >= revisionOf(set_[i].id) &&
            (revisionOf(set_[j].id) > revisionOf(set_[i].id) || j > i))
          present_[i] = false;
    for (size_t i = 0; i < set_.size(); ++i) {
      // An update already dropped obsoletes nothing. If the first and second updates obsolete each
      // other's base, the first drops the second, whose own list is then never applied.
      if (!present_[i]) continue;
      for (const std::string& o : set_[i].obsoletes) {
        // Obsoleting another base drops its updates whatever their revision; the revision in the
        // list counts only against the update's own base.
        if (baseOf(o) != baseOf(set_[i].id)) {
          for (size_t j = 0; j < set_.size(); ++j)
            if (baseOf(set_[j].id) == baseOf(o)) present_[j] = false;
        } else if (revisionOf(o) >= revisionOf(set_[i].id)) {
          // A-02 listing A-02 or A-03 ends the sort here, while listing A-01 has no effect.
          return set_[i].id + " obsoletes itself!";
        }
      }
    }
    std::vector<bool> visited(set_.size(), false);
    // Starts from the survivors in the order given, so updates that do not depend on each other
    // keep that order.
    for (size_t i = 0; i < set_.size(); ++i)
      if (present_[i]) visit(i, &visited, reported);
    return "";
  }

 private:
  // An update offers its own ID and each ID it obsoletes, and an offer holds for any required
  // revision up to its own: obsoleting A-03 meets a requirement of A-02 but not of A-10.
  bool offers(size_t i, const std::string& required) const {
    std::vector<std::string> offered = set_[i].obsoletes;
    offered.push_back(set_[i].id);
    for (const std::string& id : offered)
      if (baseOf(id) == baseOf(required) && revisionOf(id) >= revisionOf(required)) return true;
    return false;
  }

  void visit(size_t i, std::vector<bool>* visited, std::vector<size_t>* reported) const {
    // Set before the requirements are followed, so a cycle, or an update that requires what it
    // offers itself, ends here.
    if ((*visited)[i]) return;
    (*visited)[i] = true;
    for (const std::string& required : set_[i].requirements) {
      for (size_t j = 0; j < set_.size(); ++j) {
        if (!present_[j] || !offers(j, required)) continue;
        visit(j, visited, reported);
        // Only the first present update that offers the requirement is pulled forward. A
        // requirement nobody offers is passed over without an error.
        break;
      }
    }
    // Added after its requirements, so they come first. In a cycle the update entered first is
    // therefore reported last.
    reported->push_back(i);
  }

  // Must stay declared before present_: members are initialized in this order, and present_ takes
  // its size from set_.
  std::vector<Update> set_;
  std::vector<bool> present_;
};

// A set has up to eight updates and there are seven bases, so a full set is bound to name some
// base twice.
const std::vector<std::string> kSortedBases = {"123456", "000001", "999999", "A", "12345678", "1234567", std::string(60, 'L')};
// A revision is read as its leading digits: "3x" is 3, "x" 0, "02-9" 2.
const std::vector<std::string> kRevisions = {"01", "02", "03", "3x", "x", "10", "02-9"};

std::string randomId(std::mt19937* random) {
  return kSortedBases[(*random)() % kSortedBases.size()] + "-" + kRevisions[(*random)() % kRevisions.size()];
}

std::vector<std::string> randomIds(std::mt19937* random, unsigned most) {
  std::vector<std::string> ids((*random)() % (most + 1));
  for (std::string& id : ids) id = randomId(random);
  return ids;
}

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  // Two blanks before each ID, so the sorter also has to cope with leading and repeated blanks in
  // a list.
  for (const std::string& id : ids) text += "  " + id;
  return text;
}

TEST(SortDifferential, RandomSetsAreSortedAsThePlainRulesSay) {
  // The fixed seed makes every run draw the same sets, so the round number in a failure is enough
  // to find its set again.
  std::mt19937 random(23);
  for (int round = 0; round < 80; ++round) {
    UpdateTree tree;
    std::vector<Update> set(1 + random() % 8);
    std::vector<std::string> paths;
    for (Update& u : set) {
      // Values in braces are evaluated from left to right, which fixes the order of the random
      // draws. About one update in three gets an obsoletes list, which may still be empty.
      u = {randomId(&random), randomIds(&random, 3), random() % 3 == 0 ? randomIds(&random, 2) : std::vector<std::string>{}};
      paths.push_back(tree.update("u" + std::to_string(paths.size()), "QELM_PATCHID=" + u.id + "\nQELM_REQUIRES=" +
                                                                           joined(u.requirements) + "\nQELM_OBSOLETES=" +
                                                                           joined(u.obsoletes) + "\n"));
    }
    std::vector<size_t> expected;
    // The model gets a copy of the set with the lists as written, and reduces them itself, as the
    // sorter must do with the same text.
    const std::string error = Model(set).sort(&expected);
    std::vector<std::string> expectedPaths;
    for (size_t i : expected) expectedPaths.push_back(paths[i]);
    std::vector<std::string> reported;
    const UpdateStatus failed = sortUpdates(paths, noArchives, [&](UpdateRecord* update) {
      reported.push_back(sortedUpdatePath(update));
      // Directories are named u0, u1 and so on, so the digits after that prefix give the index in
      // the set. The ID must come back as it was written, which tells "03" from "3x".
      EXPECT_EQ(sortedUpdateId(update), set[std::stoul(reported.back().substr(tree.path("u").size()))].id);
    });
    ASSERT_EQ(failed ? failed->message : "", error) << "round " << round;
    // After an error only the message is compared, not the paths reported up to then.
    if (!failed) {
      EXPECT_EQ(reported, expectedPaths) << "round " << round;
    }
  }
}

}  // namespace

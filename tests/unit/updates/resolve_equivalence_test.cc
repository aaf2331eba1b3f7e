// The indexed resolution and walk against the plain scans of resolve_oracle:
// the same links in the same order, the same removal order and the same "not
// installed" lines, on random inventories and on pieces of the real update
// graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "updates/resolve.h"
#include "support/update_graph.h"
#include "updates/resolve_oracle.h"

namespace {

Inventory parsed(std::string report) {
  FILE* file = fmemopen(report.data(), report.size(), "r");
  Inventory inventory;
  EXPECT_FALSE(readInstalled(file, "the report", inventory));
  fclose(file);
  return inventory;
}

// Each record as its ID and its position.
std::string describe(const Inventory& inventory, const std::vector<RecordNumber>& list) {
  std::string text;
  for (const RecordNumber r : list) text += inventory.text(inventory.records[r].id) + "@" + std::to_string(r) + " ";
  return text;
}

// Each requirement as its ID and the position of the record that satisfies it.
std::string describeRequirements(const Inventory& inventory, const InstalledUpdate& record,
                                 const std::vector<RecordNumber>& satisfiedBy) {
  std::string text;
  const auto requirements = inventory.requirements(record);
  for (size_t n = 0; n < requirements.size(); ++n)
    text += inventory.text(requirements[n]) + "@" +
            (satisfiedBy.at(n) != kNoRecord ? std::to_string(satisfiedBy[n]) : "none") + " ";
  return text;
}

template <typename Range>
std::vector<RecordNumber> numbers(const Range& range) {
  return {range.begin(), range.end()};
}

// Each record's pinners, each once in inventory order: the walk takes them
// so, whatever number of links join a pair.
std::vector<RecordNumber> distinct(std::vector<RecordNumber> list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// The links the indexed resolution finds, in the oracle's form.
oracle::Links linksOf(const Inventory& inventory) {
  oracle::Links links;
  for (RecordNumber r = 0; r < inventory.records.size(); ++r) {
    links.satisfiedBy.push_back(satisfyingRecords(inventory, inventory.records[r]));
    appendPinners(inventory, r, links.pinnedBy.emplace_back());
  }
  return links;
}

std::string links(const Inventory& inventory, const oracle::Links& links) {
  std::string text;
  for (RecordNumber n = 0; n < inventory.records.size(); ++n) {
    const InstalledUpdate& r = inventory.records[n];
    text += inventory.text(r.id) + " requires " + describeRequirements(inventory, r, links.satisfiedBy[n]) +
            "pinned by " + describe(inventory, distinct(links.pinnedBy[n])) + "\n";
  }
  return text;
}

struct Walk {
  bool allInstalled;
  std::string text;
};

template <typename Print>
Walk walk(Print print) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  const bool allInstalled = print(out);
  fclose(out);
  Walk result{allInstalled, std::string(buffer, size)};
  free(buffer);
  return result;
}

// Resolves and walks the report both ways.
void expectSameResults(const std::string& report, const std::vector<std::string>& named) {
  Inventory fast = parsed(report);
  const Inventory plain = parsed(report);
  resolve(fast);
  oracle::Links plainLinks = oracle::resolve(plain);
  ASSERT_EQ(links(fast, linksOf(fast)), links(plain, plainLinks)) << report;
  const Walk expected = walk([&](FILE* out) { return oracle::printRemovalOrder(plainLinks, named, out); });
  const Walk got = walk([&](FILE* out) { return printRemovalOrder(fast, named, out); });
  EXPECT_EQ(got.text, expected.text) << report;
  EXPECT_EQ(got.allInstalled, expected.allInstalled);
}

std::string reportLine(const std::string& id, const std::vector<std::string>& obsoletes,
                       const std::vector<std::string>& requires_) {
  std::string line = "Patch: " + id + " Obsoletes:";
  for (const std::string& o : obsoletes) line += " " + o;
  line += " Requires:";
  for (size_t i = 0; i < requires_.size(); ++i) line += (i == 0 ? " " : ", ") + requires_[i];
  return line + " Incompatibles: Packages: ORVXx\n";
}

// Few bases and revisions, so that revisions collide, records repeat, updates
// obsolete their own base, require themselves and form cycles; a base of six
// digits is written both as numbers are held and in other forms (a revision
// of ten digits, one beyond an int, an empty one, letters after it).
class RandomInventory {
 public:
  explicit RandomInventory(unsigned seed) : random_(seed) {}

  std::string id() {
    static const char* const kBases[] = {"A", "B", "100001", "100002", "000000", "x", "10000", "1000011"};
    static const char* const kRevisions[] = {"01", "02", "03", "04", "05", "1", "999999999", "0000000002",
                                             "",   "99999999999", "2a", "-3"};
    return std::string(kBases[pick(8)]) + "-" + kRevisions[pick(pick(3) == 0 ? 12 : 5)];
  }

  std::vector<std::string> ids(size_t most) {
    std::vector<std::string> list(pick(most + 1));
    for (std::string& i : list) i = id();
    return list;
  }

  std::string report(size_t records) {
    std::string text;
    for (size_t n = 0; n < records; ++n) text += reportLine(id(), ids(2), ids(3));
    return text;
  }

  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

 private:
  std::mt19937 random_;
};

TEST(ResolveEquivalence, RandomInventories) {
  for (unsigned seed = 0; seed < 1000; ++seed) {
    RandomInventory random(seed);
    const std::string report = random.report(random.pick(25));
    // A few IDs and many: the two ways of finding the named records.
    expectSameResults(report, random.ids(seed % 2 == 0 ? 4 : 16));
    if (HasFailure()) return;
  }
}

// Random pieces of the graph in random report orders, asking for updates that
// many others pin and for some that are missing.
TEST(ResolveEquivalence, PiecesOfTheRealGraph) {
  std::vector<GraphUpdate> graph = readUpdateGraph(updateGraphPath());
  ASSERT_FALSE(graph.empty()) << "no updates in " << updateGraphPath();
  std::mt19937 random(13);
  for (const size_t wanted : std::vector<size_t>{50, 500, 2500}) {
    const size_t size = std::min(wanted, graph.size());
    std::shuffle(graph.begin(), graph.end(), random);
    std::string report;
    for (size_t n = 0; n < size; ++n) report += reportLine(graph[n].id, graph[n].obsoletes, graph[n].requirements);
    std::vector<std::string> named;
    for (size_t n = 0; n < 20; ++n) {
      const GraphUpdate& u = graph[random() % size];
      named.push_back(u.id);
      if (!u.requirements.empty()) named.push_back(u.requirements.front());
    }
    expectSameResults(report, named);
  }
}

}  // namespace

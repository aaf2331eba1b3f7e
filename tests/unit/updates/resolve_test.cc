/*
 * Checks, on small inventories written by hand, which records pin another, which record satisfies
 * a requirement, and in what order updates are printed for removal. Each inventory is turned into
 * report text, read back and resolved before a test questions it, so the links are in place by
 * then. Tables of cases drive the removal order and the choice of satisfier, and single tests
 * cover limits and ties. Results are compared as ID text, or as record addresses where the same ID
 * may occur twice. The last test runs the walk on a thread with a small stack.
 */
#include "updates/resolve.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace {

// One report line per entry: "ID [obsoletes...] ; [requires...]".
struct Update {
  std::string id;
  std::vector<std::string> obsoletes;
  std::vector<std::string> requirements;
};

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += " " + word;
  return out;
}

Inventory linked(const std::vector<Update>& updates) {
  std::string text;
  for (const Update& u : updates)
    text += "Patch: " + u.id + " Obsoletes:" + joined(u.obsoletes) + " Requires:" + joined(u.requirements) +
            " Incompatibles: Packages:\n";
  // The stream reads straight from text's storage, so text must stay unchanged until fclose.
  FILE* file = fmemopen(text.data(), text.size(), "r");
  Inventory inventory;
  EXPECT_FALSE(readInstalled(file, "the report", inventory));
  fclose(file);
  // Pinners and satisfying records are links between records, so every helper below expects an
  // inventory that has been through this call.
  resolve(inventory);
  return inventory;
}

struct Order {
  bool allInstalled;
  std::string text;
};

Order removalOrder(Inventory& inventory, const std::vector<std::string>& named) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  const bool allInstalled = printRemovalOrder(inventory, named, out);
  // open_memstream guarantees buffer and size only after a flush or close, so the stream is closed
  // before the text is copied.
  fclose(out);
  Order order{allInstalled, buffer};
  // The stream allocates the buffer but leaves it to the caller to free; order holds its own copy
  // by now.
  free(buffer);
  return order;
}

// Returns the first record with the ID, as a reference into the inventory, which must outlive it.
// For an unknown ID the test is marked failed and the first record stands in, so the inventory
// must not be empty.
const InstalledUpdate& record(const Inventory& inventory, const std::string& id) {
  for (const InstalledUpdate& r : inventory.records)
    if (inventory.text(r.id) == id) return r;
  ADD_FAILURE() << id << " not in inventory";
  return inventory.records.front();
}

std::vector<std::string> ids(const Inventory& inventory, std::span<const RecordNumber> list) {
  std::vector<std::string> out;
  for (const RecordNumber r : list) out.emplace_back(inventory.text(inventory.records[r].id));
  return out;
}

// The IDs of the records that must go before the first record of the ID.
std::vector<std::string> pinners(const Inventory& inventory, const std::string& id) {
  std::vector<RecordNumber> list;
  // Records lie side by side in the array, so the distance from its beginning is the record
  // number.
  appendPinners(inventory, static_cast<RecordNumber>(&record(inventory, id) - inventory.records.begin()), list);
  return ids(inventory, list);
}

// The record that satisfies the record's only requirement, or null.
const InstalledUpdate* satisfier(const Inventory& inventory, const InstalledUpdate& requiring) {
  const std::vector<RecordNumber> satisfying = satisfyingRecords(inventory, requiring);
  EXPECT_EQ(satisfying.size(), 1u);
  // The expectation above does not stop the test, so an empty list has to be caught before its
  // first element is read.
  if (satisfying.empty() || satisfying[0] == kNoRecord) return nullptr;
  return &inventory.records[satisfying[0]];
}

struct OrderCase {
  const char* name;
  std::vector<Update> inventory;
  std::vector<std::string> named;
  std::string expected;
  bool allInstalled = true;
};

// gtest finds this through the parameter's type and prints the case name in failures instead of
// the struct's raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class RemovalOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(RemovalOrder, PrintsDependentsFirst) {
  Inventory inventory = linked(GetParam().inventory);
  const Order order = removalOrder(inventory, GetParam().named);
  EXPECT_EQ(order.text, GetParam().expected);
  EXPECT_EQ(order.allInstalled, GetParam().allInstalled);
}

// gtest accepts only letters, digits and underscores in these names, and each name once per suite.
std::string caseName(const testing::TestParamInfo<OrderCase>& tested) { return tested.param.name; }

// In RequirementSatisfiedByObsoleter, A-01 is too low for A-02, so D-01, which obsoletes A-03,
// satisfies E-01. E-01 then pins D-01 and D-01 pins A-01, which gives E, D, A. In
// CycleEnteredFirstPrintedLast the walk goes from Z to X, which requires it, and on to Y. Y's
// pinner Z is already visited, so Y is printed first and Z last.
INSTANTIATE_TEST_SUITE_P(
    Walk, RemovalOrder,
    testing::Values(
        OrderCase{"RevisionAndRequirementChain",
                  {{"A-01", {}, {}}, {"A-02", {}, {}}, {"B-01", {}, {"A-02"}}, {"C-01", {}, {"B-01"}}},
                  {"A-01"},
                  "C-01\nB-01\nA-02\nA-01\n"},
        OrderCase{"RequirementSatisfiedByObsoleter",
                  {{"A-01", {}, {}}, {"D-01", {"A-03"}, {}}, {"E-01", {}, {"A-02"}}},
                  {"A-01"},
                  "E-01\nD-01\nA-01\n"},
        OrderCase{"NothingDependsOnIt", {{"A-01", {}, {}}, {"B-01", {}, {}}}, {"A-01"}, "A-01\n"},
        OrderCase{"SecondPinsFirst", {{"A-01", {}, {}}, {"A-02", {}, {}}}, {"A-01", "A-02"}, "A-02\nA-01\n"},
        OrderCase{"SameIDTwice", {{"A-01", {}, {}}}, {"A-01", "A-01"}, "A-01\n"},
        OrderCase{"OtherRevisionInstalled", {{"A-02", {}, {}}, {"B-01", {}, {}}}, {"A-03", "B-01"},
                  "A-03: not installed\nB-01\n", false},
        OrderCase{"EmptyInventory", {}, {"A-01", "B-01"}, "A-01: not installed\nB-01: not installed\n", false},
        OrderCase{"MutualRequirement", {{"X-01", {}, {"Y-01"}}, {"Y-01", {}, {"X-01"}}}, {"X-01"}, "Y-01\nX-01\n"},
        OrderCase{"RequiresItself", {{"X-01", {}, {"X-01"}}}, {"X-01"}, "X-01\n"},
        OrderCase{"ObsoletesOwnBase", {{"X-02", {"X-05"}, {}}}, {"X-02"}, "X-02\n"},
        OrderCase{"UnsatisfiedRequirementAddsNoLink", {{"A-01", {}, {"Q-01"}}}, {"A-01"}, "A-01\n"},
        OrderCase{"CycleEnteredFirstPrintedLast",
                  {{"X-01", {}, {"Z-01"}}, {"Y-01", {}, {"X-01"}}, {"Z-01", {}, {"Y-01"}}},
                  {"Z-01"},
                  "Y-01\nX-01\nZ-01\n"}),
    caseName);

TEST(Resolve, ObsoletesCoverUpToTheObsoletedRevision) {
  // B-03 lies above the obsoleted B-02, so X-01 pins only the two lower records. B-02 and B-03 pin
  // B-01 merely by being higher revisions of its base.
  const Inventory inventory = linked({{"B-01", {}, {}}, {"B-02", {}, {}}, {"B-03", {}, {}}, {"X-01", {"B-02"}, {}}});
  EXPECT_EQ(pinners(inventory, "B-01"), (std::vector<std::string>{"B-02", "B-03", "X-01"}));
  EXPECT_EQ(pinners(inventory, "B-02"), (std::vector<std::string>{"B-03", "X-01"}));
  EXPECT_TRUE(pinners(inventory, "B-03").empty());
  EXPECT_TRUE(pinners(inventory, "X-01").empty());
}

// A revision too large for its word reads as the largest revision: an update
// obsoleting it covers every installed revision of that base.
TEST(Resolve, ObsoletingTheLargestRevisionCoversEveryRevision) {
  const Inventory inventory = linked({{"B-07", {}, {}}, {"X-01", {"B-99999999999"}, {}}});
  EXPECT_EQ(pinners(inventory, "B-07"), std::vector<std::string>{"X-01"});
}

// Superseding, obsoleting and requiring all at once still make one pinner.
TEST(Resolve, RecordCoveredTwiceHasItsPinnerOnceAndIsPrintedOnce) {
  Inventory inventory = linked({{"A-01", {}, {}}, {"A-02", {"A-01"}, {"A-01"}}});
  EXPECT_EQ(pinners(inventory, "A-01"), std::vector<std::string>{"A-02"});
  EXPECT_EQ(removalOrder(inventory, {"A-01"}).text, "A-02\nA-01\n");
}

struct SatisfyCase {
  const char* name;
  std::vector<Update> installed;  // the requiring update R-01 comes last
  std::string requirement;
  std::string satisfiedBy;        // empty: none
};

void PrintTo(const SatisfyCase& c, std::ostream* os) { *os << c.name; }

class Satisfying : public testing::TestWithParam<SatisfyCase> {};

TEST_P(Satisfying, PicksTheRuleWinner) {
  std::vector<Update> updates = GetParam().installed;
  // Added last, so that the records of the case keep their positions, on which ties are decided.
  updates.push_back({"R-01", {}, {GetParam().requirement}});
  const Inventory inventory = linked(updates);
  const InstalledUpdate* entry = satisfier(inventory, record(inventory, "R-01"));
  if (GetParam().satisfiedBy.empty()) {
    EXPECT_EQ(entry, nullptr);
  } else {
    ASSERT_NE(entry, nullptr);
    // Compares addresses, so the winner must be the very record in this inventory.
    EXPECT_EQ(entry, &record(inventory, GetParam().satisfiedBy)) << "got " << inventory.text(entry->id);
  }
}

std::string satisfyName(const testing::TestParamInfo<SatisfyCase>& tested) { return tested.param.name; }

// In FewestObsoletes, B-01 is too low for B-02, so the obsoleters compete: D-01 lists two IDs and
// E-01 one, and E-01 wins. In EqualCountsLowerOwnRevision both list one, so revision 2 beats 7. In
// AllObsoletesCounted both of E-01's entries would satisfy the requirement, yet they still count
// as two against D-01's one.
INSTANTIATE_TEST_SUITE_P(
    Rules, Satisfying,
    testing::Values(
        SatisfyCase{"ExactRevision", {{"B-04", {}, {}}, {"B-02", {}, {}}}, "B-02", "B-02"},
        SatisfyCase{"LowestHigherRevision", {{"B-05", {}, {}}, {"B-04", {}, {}}, {"B-01", {}, {}}}, "B-02", "B-04"},
        SatisfyCase{"BaseBeatsObsoleter", {{"D-01", {"B-03"}, {}}, {"B-04", {}, {}}}, "B-02", "B-04"},
        SatisfyCase{"FewestObsoletes",
                    {{"B-01", {}, {}}, {"D-01", {"B-03", "C-01"}, {}}, {"E-01", {"B-03"}, {}}},
                    "B-02",
                    "E-01"},
        SatisfyCase{"AllObsoletesCounted",
                    {{"D-01", {"B-03"}, {}}, {"E-01", {"B-04", "B-05"}, {}}},
                    "B-02",
                    "D-01"},
        SatisfyCase{"EqualCountsLowerOwnRevision", {{"D-07", {"B-03"}, {}}, {"E-02", {"B-03"}, {}}}, "B-02", "E-02"},
        SatisfyCase{"EqualRevisionsFirstInOrder", {{"E-02", {"B-03"}, {}}, {"D-02", {"B-03"}, {}}}, "B-02", "E-02"},
        SatisfyCase{"ObsoletedRevisionTooLow", {{"D-01", {"B-01"}, {}}}, "B-02", ""},
        SatisfyCase{"NothingInstalled", {}, "B-02", ""}),
    satisfyName);

TEST(Resolve, EqualRevisionsOfBaseFirstInOrderWins) {
  const Inventory inventory = linked({{"B-03", {}, {}}, {"B-03", {"Q-01"}, {}}, {"R-01", {}, {"B-02"}}});
  // Both candidates have the ID B-03, so only the address tells which one was chosen.
  EXPECT_EQ(satisfier(inventory, record(inventory, "R-01")), &inventory.records.front());
}

}  // namespace

namespace {

// Runs the work on a thread with a stack of the given size.
template <typename Work>
void onSmallStack(size_t stackSize, Work work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t thread;
  // pthread_create takes a plain function and one pointer. A lambda without captures converts to
  // such a function, and the work reaches it through the pointer.
  auto run = [](void* context) -> void* {
    (*static_cast<Work*>(context))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  // The thread uses work, a parameter of this function, so it must finish before the function
  // returns. After the join the caller can also read what the work wrote.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Each update requires the next: asking for the last walks a path as long as
// the inventory, which must not depend on the size of the stack.
TEST(RemovalWalk, RequirementChainDeeperThanTheStack) {
  // 256 KiB shared among 40000 updates is 262144 / 40000, about 6.5 bytes each. That is less than
  // one 8-byte return address, so a walk that made a nested call for each link could not fit.
  constexpr int kLength = 40000;
  const auto idOf = [](int n) { return "U" + std::to_string(n) + "-01"; };
  std::vector<Update> chain;
  for (int n = 0; n < kLength; ++n)
    chain.push_back({idOf(n), {}, n + 1 < kLength ? std::vector{idOf(n + 1)} : std::vector<std::string>{}});
  Inventory inventory = linked(chain);
  Order order;
  // Only the walk runs on the small stack; the inventory was read and resolved on the test's own
  // thread. Nothing requires U0, so it is the far end of the path and is printed first.
  onSmallStack(256 * 1024, [&] { order = removalOrder(inventory, {idOf(kLength - 1)}); });
  EXPECT_TRUE(order.allInstalled);
  EXPECT_EQ(order.text.substr(0, order.text.find('\n')), idOf(0));
  EXPECT_EQ(std::count(order.text.begin(), order.text.end(), '\n'), kLength);
}

}  // namespace

/*
 * Feeds installed-update reports, held as strings, to readInstalled and checks the inventory or
 * the error that comes back. A text is wrapped in a memory stream by read; parse adds the
 * expectation that reading succeeds, and the tests then turn packed IDs back into text to compare
 * them with plain strings. Two tables drive the line grammar, one of lines that give a record and
 * one of lines that are refused with an exact message. Further tests cover what one line cannot
 * show: order, duplicates, very long lines, texts of several megabytes, a failing stream and the
 * limit on counts.
 */
#include "updates/installed.h"
#include "updates/inventory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// What is kept of a line: its ID, obsoletes and requirements. Its
// incompatibles and packages are checked and passed over.
struct Expected {
  // Compared character by character, so leading zeros count: 123456-000000007 must not come back
  // as 123456-7.
  std::string id;
  std::string base;
  // The number after the dash, without its leading zeros: 3 for 100001-03, and 0 where no number
  // follows, as in x-y.
  int revision;
  // In the order of the line, spelled as the line spells them.
  std::vector<std::string> obsoletes, requirements;
};

// Makes strings of its own from the packed IDs, so that a whole list can be compared with == and a
// failure prints readable IDs instead of packed values.
std::vector<std::string> ids(const Inventory& inventory, std::span<const PackedId> list) {
  std::vector<std::string> out;
  for (const PackedId id : list) out.emplace_back(inventory.text(id));
  return out;
}

// Gives a parameterized test the name of its case. GoogleTest accepts only letters, digits and
// underscores here and wants each name once in a suite, which binds the name field of both tables.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

// The error of reading the text into inventory, if any.
UpdateStatus read(const std::string& text, Inventory& inventory) {
  // The size is passed along so that NUL bytes inside the text reach the reader; a length taken by
  // strlen would cut the text at the first one. The cast is harmless because a stream opened with
  // "r" does not write to its buffer.
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  UpdateStatus status = readInstalled(file, "the report", inventory);
  fclose(file);
  return status;
}

// For texts that must be accepted. The check is an EXPECT because ASSERT needs a function
// returning void, so after a failure the caller still gets whatever was read and must check the
// number of records itself. The message is only evaluated when the check fails, that is, when
// there is an error to take it from.
Inventory parse(const std::string& text) {
  Inventory inventory;
  const UpdateStatus status = read(text, inventory);
  EXPECT_FALSE(status) << status->message;
  return inventory;
}

void expectRecord(const Inventory& inventory, const InstalledUpdate& record, const Expected& expected) {
  const UpdateId id = inventory.split(record.id);
  EXPECT_EQ(id.text, expected.id);
  EXPECT_EQ(id.base, expected.base);
  EXPECT_EQ(id.revision, expected.revision);
  // The revision is asked for a second way, straight from the packed ID, and must agree with the
  // one that split finds.
  EXPECT_EQ(inventory.revision(record.id), expected.revision);
  EXPECT_EQ(ids(inventory, inventory.obsoletes(record)), expected.obsoletes);
  EXPECT_EQ(ids(inventory, inventory.requirements(record)), expected.requirements);
  // Reading alone must leave the index unset and the visited list empty.
  EXPECT_EQ(inventory.index, nullptr);
  EXPECT_TRUE(inventory.visited.empty());
}

// A line that must be accepted, with the one record it must give.
struct GoodLine {
  const char* name;
  std::string line;
  Expected record;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoodLine; without it a failure would print the bytes of the struct.
void PrintTo(const GoodLine& c, std::ostream* os) { *os << c.name; }

class ReportLine : public testing::TestWithParam<GoodLine> {};

TEST_P(ReportLine, GivesRecord) {
  const Inventory inventory = parse(GetParam().line);
  // Stops the test here when there is no record, since front() of an empty list is undefined.
  ASSERT_EQ(inventory.records.size(), 1u);
  expectRecord(inventory, inventory.records.front(), GetParam().record);
}

// Blanks, tabs, commas and carriage returns all separate tokens, and a run of them counts as one:
// "Requires:,,Incompatibles:" gives an empty list, not an empty ID. After "Packages:" nothing is a
// keyword any more, so "Patch: B-02 x" there starts no second record.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ReportLine,
    testing::Values(
        GoodLine{"Full", "Patch: 100001-03 Obsoletes: 100002-01, 100003-02 Requires: 100004-01 Incompatibles: "
                         "Packages: pkgone, pkgtwo\n",
                 {"100001-03", "100001", 3, {"100002-01", "100003-02"}, {"100004-01"}}},
        GoodLine{"AllListsEmpty", "Patch: 100001-01 Obsoletes: Requires: Incompatibles: Packages:\n",
                 {"100001-01", "100001", 1, {}, {}}},
        GoodLine{"CommaAlone", "Patch: A-01 Obsoletes: B-01,C-02 Requires: Incompatibles: Packages:",
                 {"A-01", "A", 1, {"B-01", "C-02"}, {}}},
        GoodLine{"CommaWithBlanks", "Patch:\tA-01 ,Obsoletes: B-01 , C-02\tRequires:,,Incompatibles: X-09\r"
                                    "Packages:\r\n",
                 {"A-01", "A", 1, {"B-01", "C-02"}, {}}},
        GoodLine{"PackagesTakeEveryToken", "Patch: A-01 Obsoletes: Requires: Incompatibles: Packages: Patch: B-02 x\n",
                 {"A-01", "A", 1, {}, {}}},
        GoodLine{"IncompatiblesOfEveryForm",
                 "Patch: A-01 Obsoletes: Requires: B-01 Incompatibles: 100001-01 x-y 1000011-01 Packages:\n",
                 {"A-01", "A", 1, {}, {"B-01"}}},
        // IDs of six digits, a dash and one to nine digits are held as numbers;
        // any other form is held as its text, its base and revision as they
        // are split.
        GoodLine{"SixDigitIDsEveryLength",
                 "Patch: 000000-0 Obsoletes: 999999-999999999 Requires: 123456-000000007 Incompatibles: 100000-00 "
                 "Packages:\n",
                 {"000000-0", "000000", 0, {"999999-999999999"}, {"123456-000000007"}}},
        GoodLine{"SixDigitBaseOtherRevisions",
                 "Patch: 100001-0000000001 Obsoletes: 100001- 100001-2a Requires: 100001-99999999999 100001--4 "
                 "Incompatibles: Packages:\n",
                 {"100001-0000000001", "100001", 1, {"100001-", "100001-2a"}, {"100001-99999999999", "100001--4"}}},
        GoodLine{"OtherBases", "Patch: 1000011-01 Obsoletes: 10000-01 10000a-01 Requires: -01 Incompatibles: Packages:\n",
                 {"1000011-01", "1000011", 1, {"10000-01", "10000a-01"}, {"-01"}}},
        GoodLine{"AnyDashIsAnID", "Patch: x-y Obsoletes: a-b-3 Requires: Incompatibles: Packages:\n",
                 {"x-y", "x", 0, {"a-b-3"}, {}}},
        // A NUL ends the line where a C string of it would end.
        GoodLine{"NulEndsTheLine", "Patch: A-01 Obsoletes: Requires: Incompatibles: Packages: x\0y z\n"s,
                 {"A-01", "A", 1, {}, {}}}),
    caseName<GoodLine>);

// The record is its position in the report and is not checked, so callers make sure first that
// there are enough records.
std::vector<std::string> requirementsOf(const Inventory& inventory, size_t record) {
  return ids(inventory, inventory.requirements(inventory.records[record]));
}

// Each record's requirements end where the next record's obsoletes start,
// whatever incompatibles and packages stand between them.
TEST(Report, KeepsReportOrderAndSkipsBlankLines) {
  // The second line holds only blanks, a comma and a tab, and must count as blank too. A-02 is
  // reported twice on purpose.
  const Inventory inventory =
      parse("\n  , \t\nPatch: A-02 Obsoletes: Requires: Q-01 Incompatibles: C-01 D-02 Packages: p\n\n"
            "Patch: B-01 Obsoletes: O-01 Requires: A-02 Incompatibles: Packages:\n"
            "Patch: A-02 Obsoletes: Requires: Incompatibles: E-01 Packages: again\n");
  ASSERT_EQ(inventory.records.size(), 3u);
  std::vector<std::string> order;
  for (const InstalledUpdate& record : inventory.records) order.emplace_back(inventory.text(record.id));
  // A repeated ID keeps a record for each of its lines; the later one neither replaces the earlier
  // nor is dropped.
  EXPECT_EQ(order, (std::vector<std::string>{"A-02", "B-01", "A-02"}));
  EXPECT_EQ(requirementsOf(inventory, 0), std::vector<std::string>{"Q-01"});
  EXPECT_EQ(requirementsOf(inventory, 1), std::vector<std::string>{"A-02"});
  EXPECT_TRUE(requirementsOf(inventory, 2).empty());
}

// What follows a NUL on its line is never read; the next line is.
TEST(Report, NulEndsOnlyItsLine) {
  // The s suffix keeps the NULs: a plain literal would become a string that ends at the first one.
  // If reading resumed behind the NUL as on a new line, "Heading" would be refused for not being
  // "Patch:".
  const Inventory inventory = parse(
      "Patch: A-01 Obsoletes: Requires: Incompatibles: Packages: a\0Heading\n"
      "Patch: B-01 Obsoletes: Requires: A-01 Incompatibles: Packages: b\0\n"
      "Patch: C-01 Obsoletes: Requires: Incompatibles: Packages: \0\0x\n"s);
  ASSERT_EQ(inventory.records.size(), 3u);
  EXPECT_EQ(inventory.text(inventory.records[1].id), "B-01");
  EXPECT_EQ(requirementsOf(inventory, 1), std::vector<std::string>{"A-01"});
  EXPECT_EQ(inventory.text(inventory.records[2].id), "C-01");
}

// A report of many reads, lines of every length falling across their ends,
// their IDs of the common form and of another.
TEST(Report, LargeReportIsReadWholeAcrossReads) {
  // Every third ID gets the other prefix: 0 gives U10000-01, 1 gives 110001-01. Numbers up to
  // 40000 stay at five digits after the addition, so the prefix "1" makes a base of exactly six.
  const auto idOf = [](int n, const char* other) { return (n % 3 == 0 ? other : "1") + std::to_string(n + 10000) + "-01"; };
  std::string text;
  for (int n = 0; n < 40000; ++n)
    text += "Patch: " + idOf(n, "U") + " Obsoletes: Requires: " + idOf(n + 1, "R") + " Incompatibles: Packages: " +
            std::string(static_cast<size_t>(n % 97), 'p') + "\n";
  // Guards the premise of the test: should the lines be made shorter, the text might no longer
  // span many reads. The package names of 0 to 96 letters shift where each line ends.
  ASSERT_GT(text.size(), size_t{3} << 20);
  const Inventory inventory = parse(text);
  ASSERT_EQ(inventory.records.size(), 40000u);
  for (int n = 0; n < 40000; ++n) {
    const std::span<const PackedId> requirements = inventory.requirements(inventory.records[n]);
    ASSERT_EQ(inventory.text(inventory.records[n].id), idOf(n, "U"));
    // Must hold before the next line, as indexing an empty span is undefined.
    ASSERT_EQ(requirements.size(), 1u);
    ASSERT_EQ(inventory.text(requirements[0]), idOf(n + 1, "R"));
  }
}

// Lines longer than a block of the reader, of the common shape, first in the
// report and after lines of another: each is read whole, and so are the lines
// around them.
TEST(Report, LinesLongerThanAReadBlockAreReadWhole) {
  std::string huge = "Patch: 999999-01 Obsoletes:";
  // Each ID takes ten bytes with its blank, so the 150000 of them make a line of about 1.5 MB. The
  // bases run from 100000 to 249999 and so keep six digits.
  for (int i = 0; i < 150000; ++i) huge += " " + std::to_string(100000 + i) + "-01";
  huge += " Requires: 999998-01 Incompatibles: Packages: last\n";
  const std::string small = "Patch: S-01 Obsoletes: Requires: P-01 Incompatibles: Packages: p\n";
  for (const std::string& text : {huge + small, small + huge + small + huge}) {
    const Inventory inventory = parse(text);
    for (size_t r = 0; r < inventory.records.size(); ++r) {
      // The two texts put the huge line at different places, so a record is recognized by its ID
      // and not by its position.
      const bool isHuge = inventory.text(inventory.records[r].id) == "999999-01";
      EXPECT_EQ(inventory.obsoletes(inventory.records[r]).size(), isHuge ? 150000u : 0u);
      EXPECT_EQ(requirementsOf(inventory, r), std::vector<std::string>{isHuge ? "999998-01" : "P-01"});
    }
    // Only the second text holds the huge line twice and is therefore longer than two of them; it
    // has four lines, the first text two.
    EXPECT_EQ(inventory.records.size(), text.size() > 2 * huge.size() ? 4u : 2u);
  }
}

TEST(Report, EmptyReportGivesEmptyInventory) {
  EXPECT_TRUE(parse("").records.empty());
  EXPECT_TRUE(parse("\n \n\t\n").records.empty());
}

// Package names of every length are passed over to their line's end, last in
// the report with and without a newline after them, and before the next
// record.
TEST(Report, PackageNamesOfEveryLengthArePassedOver) {
  // The letter changes with the length, 1 giving b and 26 giving a, and is always lower case, so a
  // name can never contain the "B-01" searched for below.
  for (size_t length = 1; length <= 40; ++length) {
    const std::string name(length, static_cast<char>('a' + length % 26));
    const std::string line = "Patch: A-01 Obsoletes: Requires: Incompatibles: Packages: " + name;
    for (const std::string& text : {line, line + "\n", line + " " + name + "\nPatch: B-01 Obsoletes: Requires: "
                                                          "A-01 Incompatibles: Packages: z\n"}) {
      const Inventory inventory = parse(text);
      ASSERT_EQ(inventory.records.size(), text.find("B-01") != std::string::npos ? 2u : 1u) << length;
      EXPECT_TRUE(requirementsOf(inventory, 0).empty()) << length;
      if (inventory.records.size() == 2) {
        EXPECT_EQ(requirementsOf(inventory, 1), std::vector<std::string>{"A-01"});
      }
    }
  }
}

// Lines of the common shape and of others mixed in one report: IDs of every
// form in every list, separators of every kind, each line's kept lists
// compared with what a plain split of its text gives.
TEST(Report, EveryLineKeepsWhatItsTokensSay) {
  const std::vector<std::string> forms = {"123456-7", "000001-123456789", "123456-1234567890", "12345-01",
                                          "1234567-01", "123456-", "123456-0a", "x-y"};
  const std::vector<std::string> separators = {" ", ", ", "\t", " ,\r ", ",", "  "};
  // A fixed seed makes a failure repeatable. The unsigned arithmetic wraps by definition, and pick
  // uses the upper half of the state because the low bits of such a generator repeat after a short
  // period.
  uint32_t seed = 7;
  const auto pick = [&seed](size_t n) {
    seed = seed * 1103515245 + 12345;
    return static_cast<size_t>(seed >> 16) % n;
  };
  // Mostly common-form IDs and single blanks, as a report writes them.
  const auto id = [&] { return pick(3) != 0 ? "1" + std::to_string(10000 + pick(90000)) + "-0" + std::to_string(pick(10)) : forms[pick(forms.size())]; };
  // Never empty, so that two tokens cannot run together into one.
  const auto sep = [&] { return pick(3) != 0 ? std::string(" ") : separators[pick(separators.size())]; };
  std::string text;
  std::vector<Expected> expected;
  for (int line = 0; line < 3000; ++line) {
    // Base and revision stay blank because this test compares only the ID and the two kept lists.
    Expected record{id(), "", 0, {}, {}};
    text += "Patch:" + sep() + record.id + sep() + "Obsoletes:";
    // emplace_back returns the stored ID, so the same string goes into the expected list and into
    // the text. The count is 0, 1 or 2, which makes empty lists common.
    for (size_t n = pick(3); n-- > 0;) text += sep() + record.obsoletes.emplace_back(id());
    text += sep() + "Requires:";
    for (size_t n = pick(3); n-- > 0;) text += sep() + record.requirements.emplace_back(id());
    text += sep() + "Incompatibles:";
    // Written to the text but not to the expected record: an incompatible that turned up in a kept
    // list would fail the comparison.
    for (size_t n = pick(3); n-- > 0;) text += sep() + id();
    // The package name contains the record's ID and thus a dash, so it looks like an update ID and
    // must be passed over all the same. In some lines nothing, or only a separator, follows the
    // keyword.
    text += sep() + "Packages:" + (pick(2) != 0 ? sep() + "ORVXp" + record.id : "") + (pick(4) == 0 ? sep() : "") + "\n";
    expected.push_back(record);
  }
  const Inventory inventory = parse(text);
  ASSERT_EQ(inventory.records.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    // Adds the record number to each failure below.
    SCOPED_TRACE(r);
    EXPECT_EQ(inventory.text(inventory.records[r].id), expected[r].id);
    EXPECT_EQ(ids(inventory, inventory.obsoletes(inventory.records[r])), expected[r].obsoletes);
    EXPECT_EQ(requirementsOf(inventory, r), expected[r].requirements);
  }
}

TEST(Report, LongLineIsReadWhole) {
  std::string line = "Patch: A-01 Obsoletes:";
  // B0-01 to B199-01, none with a six-digit base, make a line of roughly 1500 bytes.
  for (int i = 0; i < 200; ++i) line += " B" + std::to_string(i) + "-01";
  const Inventory inventory = parse(line + " Requires: Incompatibles: Packages: last\n");
  ASSERT_EQ(inventory.records.size(), 1u);
  EXPECT_EQ(inventory.obsoletes(inventory.records.front()).size(), 200u);
}

// A line that must be refused, with the complete message expected.
struct BadLine {
  const char* name;
  std::string line;
  std::string message;
};

void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class BadReportLine : public testing::TestWithParam<BadLine> {};

TEST_P(BadReportLine, IsAnInternalErrorSayingWhatWasExpected) {
  // A good line goes first, so the refusal has to come from a later line and not from the start of
  // the report.
  const std::string text = "Patch: Z-01 Obsoletes: Requires: Incompatibles: Packages:\n" + GetParam().line;
  Inventory inventory;
  const UpdateStatus status = read(text, inventory);
  // Without an error there is no status or message to look at, so the test must end here.
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 127);
  EXPECT_EQ(status->message, GetParam().message);
}

// The message quotes only the token at which reading stopped. Any token with a dash passes as an
// ID, so "100001-01Obsoletes:" is taken as one and the complaint falls on the next token,
// "Requires:". A NUL reads as the end of the line, even inside an ID. The literal "B-0\0" is
// closed before the 2 because "\02" would be a single octal escape.
INSTANTIATE_TEST_SUITE_P(
    Grammar, BadReportLine,
    testing::Values(
        BadLine{"NotPatch", "Heading of the report\n", "expected \"Patch:\", got \"Heading\""},
        BadLine{"LowerCaseKeyword", "patch: A-01 Obsoletes: Requires: Incompatibles: Packages:\n",
                "expected \"Patch:\", got \"patch:\""},
        BadLine{"EndsAfterPatch", "Patch:\n", "expected update ID, got end of line"},
        BadLine{"IDWithoutDash", "Patch: 100001 Obsoletes:\n", "expected update ID, got \"100001\""},
        BadLine{"EndsAfterID", "Patch: A-01\n", "expected \"Obsoletes:\", got end of line"},
        BadLine{"KeywordGluedToID", "Patch: A-01 Obsoletes:B-01 Requires: Incompatibles: Packages:\n",
                "expected \"Obsoletes:\", got \"Obsoletes:B-01\""},
        BadLine{"LacksRequires", "Patch: A-01 Obsoletes: B-01 Incompatibles: Packages:\n",
                "expected update ID or \"Requires:\", got \"Incompatibles:\""},
        BadLine{"EndsInObsoletes", "Patch: A-01 Obsoletes: B-01\n",
                "expected update ID or \"Requires:\", got end of line"},
        BadLine{"EndsInRequires", "Patch: A-01 Obsoletes: Requires: B-01\n",
                "expected update ID or \"Incompatibles:\", got end of line"},
        BadLine{"LacksPackages", "Patch: A-01 Obsoletes: Requires: Incompatibles: C-01\n",
                "expected update ID or \"Packages:\", got end of line"},
        BadLine{"PackageInIDList", "Patch: A-01 Obsoletes: Requires: Incompatibles: pkgone Packages:\n",
                "expected update ID or \"Packages:\", got \"pkgone\""},
        BadLine{"NulAfterTheID", "Patch: A-01\0 Obsoletes: Requires: Incompatibles: Packages:\n"s,
                "expected \"Obsoletes:\", got end of line"},
        BadLine{"CommonIDsThenAPackageInIDList",
                "Patch: 100001-01 Obsoletes: 100002-01 Requires: 100003-01 Incompatibles: 100004-01 pkgone Packages:\n",
                "expected update ID or \"Packages:\", got \"pkgone\""},
        BadLine{"CommonIDsThenEndOfLine", "Patch: 100001-01 Obsoletes: 100002-01 Requires: 100003-01\r\n",
                "expected update ID or \"Incompatibles:\", got end of line"},
        BadLine{"CommonIDGluedToKeyword", "Patch: 100001-01Obsoletes: Requires: Incompatibles: Packages:\n",
                "expected \"Obsoletes:\", got \"Requires:\""},
        BadLine{"NulAfterACommonID", "Patch: 100001-01 Obsoletes: 100002-01\0 Requires: Incompatibles: Packages:\n"s,
                "expected update ID or \"Requires:\", got end of line"},
        BadLine{"NulInsideAnID", "Patch: A-01 Obsoletes: B-0\0""2 Requires: Incompatibles: Packages:\n"s,
                "expected update ID or \"Requires:\", got end of line"}),
    caseName<BadLine>);

}  // namespace

namespace {

// Lines after a broken one are not parsed: the reading stops there.
TEST(BadReport, StopsAtTheBrokenLine) {
  // The 20000 lines behind the broken one are all well formed, so a reader that skipped the bad
  // line and went on would show up in the count.
  std::string text = "Patch: A-01 Obsoletes: Requires: Incompatibles: Packages:\nbroken\n";
  for (int n = 0; n < 20000; ++n) text += "Patch: U" + std::to_string(n) + "-01 Obsoletes: Requires: Incompatibles: Packages:\n";
  Inventory inventory;
  ASSERT_TRUE(read(text, inventory));
  // The record read before the error stays in the inventory.
  EXPECT_EQ(inventory.records.size(), 1u);
}

TEST(BadReport, ThatCannotBeReadWholeNamesItsSource) {
  // Opened for writing only, so that the first read fails with EBADF. Such an error carries the
  // name given to readInstalled and the system's text instead of an expected token.
  FILE* unreadable = fopen("/dev/null", "w");
  ASSERT_NE(unreadable, nullptr);
  Inventory inventory;
  const UpdateStatus status = readInstalled(unreadable, "the report", inventory);
  fclose(unreadable);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 127);
  EXPECT_EQ(status->message, "the report: Bad file descriptor");
}

// Positions are 32 bits wide: the largest count is taken, the next refused.
TEST(InventoryCount, IsRefusedBeforeItWouldWrap) {
  // 4294967294 entries are accepted, 4294967295 are not.
  EXPECT_TRUE(fitsInventory(UINT32_MAX - 1));
  EXPECT_FALSE(fitsInventory(UINT32_MAX));
  // Cut to 32 bits this count would be 0 and seem to fit, so the check has to be made on the full
  // size_t.
  EXPECT_FALSE(fitsInventory(size_t{UINT32_MAX} + 1));
  const UpdateError refused = inventoryTooLarge(UINT32_MAX);
  EXPECT_EQ(refused.status, 127);
  EXPECT_EQ(refused.message, "installed-update inventory too large: 4294967295 entries");
}

}  // namespace

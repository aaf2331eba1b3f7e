/*
 * Checks the short notation for lists of systems in both directions. expandNames turns a list such
 * as "web[01-03]" into names or refuses it with a reason, and foldNames writes names back in that
 * notation. Tables of cases drive the tests, and the folding test expands its result again, so the
 * two functions are held to agree with each other.
 */
#include "remote/ranges.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The names are compared in order and with their repeats; expansion itself drops nothing.
struct ExpansionCase {
  const char* list;
  Names names;
};

class NamesExpanded : public testing::TestWithParam<ExpansionCase> {};

TEST_P(NamesExpanded, InOrderWithTheWidthOfTheFirstNumber) {
  const remote::Expansion expansion = remote::expandNames(GetParam().list);
  EXPECT_EQ(expansion.error, "");
  EXPECT_EQ(expansion.names, GetParam().names);
}

// The first number sets the least width: 098-100 keeps three digits, while 8-11 grows from one
// digit to two. With two ranges the last one runs fastest, giving r1n1, r1n2, r2n1, r2n2. Items
// keep the order written, so [2,1] gives a2 before a1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, NamesExpanded,
    testing::Values(ExpansionCase{"alpha", {"alpha"}}, ExpansionCase{"h1,h2", {"h1", "h2"}},
                    ExpansionCase{"web[01-03]", {"web01", "web02", "web03"}},
                    ExpansionCase{"db[1-3,7],mail", {"db1", "db2", "db3", "db7", "mail"}},
                    ExpansionCase{"n[8-11]", {"n8", "n9", "n10", "n11"}},
                    ExpansionCase{"n[098-100].corp", {"n098.corp", "n099.corp", "n100.corp"}},
                    ExpansionCase{"r[1-2]n[1-2]", {"r1n1", "r1n2", "r2n1", "r2n2"}},
                    ExpansionCase{"b,a[2,1],b", {"b", "a2", "a1", "b"}},
                    ExpansionCase{"a,,b", {"a", "", "b"}}, ExpansionCase{"", {""}}));

// The reason is given without the frame around it; the test adds the quoted list and the full
// stop.
struct RefusalCase {
  const char* list;
  const char* why;
};

class ListRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(ListRefused, SaysWhyAndNamesTheList) {
  const remote::Expansion expansion = remote::expandNames(GetParam().list);
  // A refused list yields no names at all, not those read before the fault.
  EXPECT_TRUE(expansion.names.empty());
  EXPECT_EQ(expansion.error, std::string("System list \"") + GetParam().list + "\" refused: " + GetParam().why + ".");
}

// A second "[" inside an open range counts as the first not being closed. Ten digits are refused
// with the same reason as letters. The bound on systems applies to the product of the ranges: 300
// times 300 is 90000 names, though each range alone is small.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ListRefused,
    testing::Values(RefusalCase{"web[01-03", "a \"[\" is not closed"}, RefusalCase{"web[1[2]]", "a \"[\" is not closed"},
                    RefusalCase{"web01]", "a \"]\" has no \"[\""}, RefusalCase{"web[]", "a range is empty"},
                    RefusalCase{"web[1,]", "a range is empty"}, RefusalCase{"web[a-c]", "a range holds something other than numbers"},
                    RefusalCase{"web[1-]", "a range holds something other than numbers"},
                    RefusalCase{"web[-1]", "a range holds something other than numbers"},
                    RefusalCase{"web[1-2-3]", "a range holds something other than numbers"},
                    RefusalCase{"web[1234567890]", "a range holds something other than numbers"},
                    RefusalCase{"web[9-1]", "a range runs backwards"},
                    RefusalCase{"web[1-65537]", "it names too many systems"},
                    RefusalCase{"a[1-300]b[1-300]", "it names too many systems"}));

TEST(RemoteRanges, ARefusedListIsShownEscaped) {
  // The bell written as \a comes out as \x07, in the same hex form as the escape character.
  EXPECT_EQ(remote::expandNames("\x1b]0;x\a").error, "System list \"\\x1b]0;x\\x07\" refused: a \"]\" has no \"[\".");
}

struct FoldCase {
  Names names;
  const char* folded;
};

class NamesFolded : public testing::TestWithParam<FoldCase> {};

TEST_P(NamesFolded, IntoRangesThatExpandToTheSameNames) {
  const std::string folded = remote::foldNames(GetParam().names);
  EXPECT_EQ(folded, GetParam().folded);
  // Despite its name this holds the expansion as it is, merely sorted. Only the given names lose
  // their repeats, so a fold that named a system twice would fail the comparison.
  Names unique;
  for (const std::string& name : remote::expandNames(folded).names) unique.push_back(name);
  std::sort(unique.begin(), unique.end());
  Names given = GetParam().names;
  std::sort(given.begin(), given.end());
  given.erase(std::unique(given.begin(), given.end()), given.end());
  EXPECT_EQ(unique, given);
}

// Groups come in the order first seen, with their numbers sorted: db7, first in the input, puts db
// before mail but ends its own range. n9 and n09 are different names, so both spellings are kept.
// The eleven-digit number stays outside brackets, where expansion takes it as plain text.
INSTANTIATE_TEST_SUITE_P(
    Ranges, NamesFolded,
    testing::Values(FoldCase{{"alpha"}, "alpha"}, FoldCase{{"web01", "web02", "web03"}, "web[01-03]"},
                    FoldCase{{"db7", "mail", "db1", "db3", "db2"}, "db[1-3,7],mail"},
                    FoldCase{{"web09", "web10"}, "web[09-10]"}, FoldCase{{"n9", "n10"}, "n[9-10]"},
                    FoldCase{{"n9", "n09"}, "n[9,09]"}, FoldCase{{"web", "web1", "web2"}, "web,web[1-2]"},
                    FoldCase{{"a1.corp", "a2.corp", "a1.lab"}, "a[1-2].corp,a1.lab"},
                    FoldCase{{"x2", "x2", "x1"}, "x[1-2]"}, FoldCase{{"h12345678901"}, "h12345678901"}));

}  // namespace

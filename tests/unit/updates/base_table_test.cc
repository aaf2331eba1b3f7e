// Base numbers: six-digit bases through their array, other short bases held
// in their slots, long ones compared by text, through the table's growth.
#include "updates/base_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Bases that differ only where a short key and a long one could mix them up.
const std::vector<std::string> kTableBases = {
    "",         "1",          "123456",     "12345678",   "123456789",  "1234567890123",
    "1234567891234", "ab",     "ab\0"s,      "ab\0\0"s,     "abcdefgh",   "abcdefghi",
    "000000",   "999999",     "12345a",     "/23456",     ":23456",     "123456\0"s};

TEST(BaseTable, NumbersEachBaseOnceInOrderOfAdding) {
  BaseTable table;  // grows several times on the way
  for (size_t n = 0; n < kTableBases.size(); ++n) EXPECT_EQ(table.add(kTableBases[n]), n) << n;
  for (size_t n = 0; n < kTableBases.size(); ++n) {
    EXPECT_EQ(table.add(kTableBases[n]), n) << n;
    EXPECT_EQ(table.find(kTableBases[n]), n) << n;
  }
  EXPECT_EQ(table.size(), kTableBases.size());
}

TEST(BaseTable, UnknownBasesAreNone) {
  BaseTable table;
  for (const std::string& base : kTableBases) table.add(base);
  for (const std::string& unknown :
       std::vector<std::string>{"12345", "1234567", "123456780", "12345678901234", "ab\0\0\0"s, "b", "123457",
                                "000001", "012345", "12345b"})
    EXPECT_EQ(table.find(unknown), BaseTable::kNone) << unknown;
}

TEST(BaseTable, ManyBasesKeepTheirNumbers) {
  BaseTable table;
  std::vector<std::string> bases;
  for (int n = 0; n < 5000; ++n) bases.push_back(std::to_string(n * 7919) + (n % 3 == 0 ? "-long-base" : ""));
  for (size_t n = 0; n < bases.size(); ++n) ASSERT_EQ(table.add(bases[n]), n);
  for (size_t n = 0; n < bases.size(); ++n) ASSERT_EQ(table.find(bases[n]), n);
}

}  // namespace

/*
 * Tests the format of the properties files on three levels. First propertiesParseLine sorts single
 * lines into pairs, ignored lines and syntax errors. Then propertiesLoad reads whole files into a
 * table, where later pairs shadow earlier ones and pointers already handed out stay valid. A file
 * that cannot be read gives -1 with errno set, while a syntax error ends the process and therefore
 * runs in a child. Last, propertiesLineHolds tells whether a key and value can be written as one
 * line that reads back unchanged.
 */
#include "config/properties.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "config/properties_syntax.h"
#include "support/scratch_dir.h"

namespace {

using LineKind = PropertyLine::Kind;

struct PropertyLineCase {
  std::string line;
  LineKind kind;
  // Key and value are compared for pairs only; the other kinds leave them empty here.
  std::string key;
  std::string value;
};

class PropertiesLine : public testing::TestWithParam<PropertyLineCase> {};

TEST_P(PropertiesLine, Parses) {
  const PropertyLine parsed = propertiesParseLine(GetParam().line);
  EXPECT_EQ(parsed.kind, GetParam().kind);
  if (parsed.kind == LineKind::Pair) {
    EXPECT_EQ(parsed.key, GetParam().key);
    EXPECT_EQ(parsed.value, GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, PropertiesLine,
    testing::Values(PropertyLineCase{"name=value", LineKind::Pair, "name", "value"},
                    PropertyLineCase{"name : value", LineKind::Pair, "name", "value"},
                    PropertyLineCase{"  \tname =  two words  \n", LineKind::Pair, "name", "two words"},
                    PropertyLineCase{"name=a=b", LineKind::Pair, "name", "a=b"},
                    PropertyLineCase{"name:a:b=c", LineKind::Pair, "name", "a:b=c"},
                    PropertyLineCase{"name=", LineKind::Pair, "name", ""},
                    PropertyLineCase{"=", LineKind::Pair, "", ""},
                    PropertyLineCase{":", LineKind::Pair, "", ""},
                    PropertyLineCase{"=value", LineKind::Pair, "", "value"},
                    PropertyLineCase{"name=#not a comment", LineKind::Pair, "name", "#not a comment"},
                    PropertyLineCase{"na#me=v", LineKind::Pair, "na#me", "v"},
                    PropertyLineCase{"name=value\r\n", LineKind::Pair, "name", "value"},
                    PropertyLineCase{"name=\v\fvalue\v\f", LineKind::Pair, "name", "value"},
                    PropertyLineCase{"name=value\nother=ignored", LineKind::Pair, "name", "value"},
                    // Unescaping after the key's extent and the value's trimming.
                    PropertyLineCase{"a\\=b=c", LineKind::Pair, "a", "b=c"},
                    PropertyLineCase{"a\\ b=c", LineKind::SyntaxError, "", ""},
                    PropertyLineCase{"k=\\\\x\\n\\", LineKind::Pair, "k", "\\xn"},
                    PropertyLineCase{"k=\\ ", LineKind::Pair, "k", ""},
                    PropertyLineCase{"k=v\\ ", LineKind::Pair, "k", "v"},
                    PropertyLineCase{"k=\\ v", LineKind::Pair, "k", " v"},
                    PropertyLineCase{"k\\\\=v", LineKind::Pair, "k\\", "v"},
                    // Bytes of 0x80 and above are not whitespace.
                    PropertyLineCase{"k=\xa0v\xa0", LineKind::Pair, "k", "\xa0v\xa0"},
                    PropertyLineCase{"\xa0=v", LineKind::Pair, "\xa0", "v"},
                    PropertyLineCase{"", LineKind::Ignored, "", ""},
                    PropertyLineCase{"\n", LineKind::Ignored, "", ""},
                    PropertyLineCase{" \t\r\v\f", LineKind::Ignored, "", ""},
                    PropertyLineCase{"# comment", LineKind::Ignored, "", ""},
                    PropertyLineCase{"   #name=value", LineKind::Ignored, "", ""},
                    PropertyLineCase{"name", LineKind::SyntaxError, "", ""},
                    PropertyLineCase{"name\n", LineKind::SyntaxError, "", ""},
                    PropertyLineCase{"name value", LineKind::SyntaxError, "", ""},
                    PropertyLineCase{"name value=x", LineKind::SyntaxError, "", ""},
                    PropertyLineCase{"\\", LineKind::SyntaxError, "", ""}));

TEST(Properties, NewestPairShadowsAndSetChangesOnlyIt) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  ASSERT_EQ(propertiesLoad(*table, dir.write("one", "k=first\nab=1\nba=2\n").c_str()), 0);
  // Kept across the second load and the set below, to show that neither frees nor overwrites the
  // value it points to.
  const char* older = propertiesGet(*table, "k");
  ASSERT_EQ(propertiesLoad(*table, dir.write("two", "k=second\n").c_str()), 0);
  EXPECT_STREQ(propertiesGet(*table, "k"), "second");
  EXPECT_STREQ(older, "first");  // shadowed pairs stay in place
  // Two keys made of the same letters must not be mistaken for each other.
  EXPECT_STREQ(propertiesGet(*table, "ab"), "1");
  EXPECT_STREQ(propertiesGet(*table, "ba"), "2");
  EXPECT_EQ(propertiesGet(*table, "K"), nullptr);

  // Changes the value of the newest pair; the pair it shadows still reads "first".
  propertiesSet(*table, "k", "third");
  EXPECT_STREQ(propertiesGet(*table, "k"), "third");
  EXPECT_STREQ(older, "first");
  // For a key not yet in the table, set adds a pair.
  propertiesSet(*table, "new", "v");
  EXPECT_STREQ(propertiesGet(*table, "new"), "v");
}

TEST(Properties, ReadsLastLineWithoutNewline) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  ASSERT_EQ(propertiesLoad(*table, dir.write("f", "a=1\nb=2").c_str()), 0);
  EXPECT_STREQ(propertiesGet(*table, "b"), "2");
}

TEST(Properties, LongLinesAreReadIn999BytePieces) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  // Two bytes for "a=" and 997 for the value make 999, so the piece ends just before "b=c", which
  // is then parsed as a line of its own and not as more of the value.
  const std::string first = "a=" + std::string(997, 'v');  // exactly one piece
  ASSERT_EQ(propertiesLoad(*table, dir.write("f", first + "b=c\n").c_str()), 0);
  EXPECT_EQ(propertiesGet(*table, "a"), std::string(997, 'v'));
  EXPECT_STREQ(propertiesGet(*table, "b"), "c");
}

TEST(Properties, NulByteEndsThePiece) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  // The length is given because the text contains a NUL, at which a plain literal would stop: 9
  // bytes up to the first newline and 4 for the second line. "junk" is dropped and reading goes on
  // with the next line.
  ASSERT_EQ(propertiesLoad(*table, dir.write("f", std::string("a=1\0junk\nb=2\n", 13)).c_str()), 0);
  EXPECT_STREQ(propertiesGet(*table, "a"), "1");
  EXPECT_STREQ(propertiesGet(*table, "b"), "2");
}

TEST(Properties, FileThatCannotBeReadGivesMinusOne) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  // Cleared so that the value checked afterwards must come from this load.
  errno = 0;
  EXPECT_EQ(propertiesLoad(*table, dir.file("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  // On Linux a directory can be opened for reading and fails at the first read, so this covers
  // read errors where the missing file covers open errors.
  EXPECT_EQ(propertiesLoad(*table, dir.file("").c_str()), -1);  // a directory
  EXPECT_EQ(errno, EISDIR);
}

struct PropertyErrorCase {
  std::string text;
  int line;
};

class PropertiesSyntaxError : public testing::TestWithParam<PropertyErrorCase> {};

TEST_P(PropertiesSyntaxError, NamesPathAndLine) {
  ScratchDir dir;
  const std::string file = dir.write("conf", GetParam().text);
  auto table = newProperties("t", 20);
  // Runs in a child because the load does not return on a syntax error.
  EXPECT_EXIT(propertiesLoad(*table, file.c_str()), testing::ExitedWithCode(1),
              "^" + file + ": error on line " + std::to_string(GetParam().line) + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PropertiesSyntaxError,
    testing::Values(PropertyErrorCase{"bad\n", 1},
                    // Ignored lines are counted.
                    PropertyErrorCase{"\n   \n# c\nbad\nworse\n", 4},
                    PropertyErrorCase{"a=1\nb=2\nlast", 3},
                    // The rest of a long line is a line of its own.
                    PropertyErrorCase{"a=" + std::string(997, 'v') + "bad\n", 2},
                    PropertyErrorCase{"a=" + std::string(997, 'v') + "b=c\nbad\n", 3}));

}  // namespace

namespace {

struct PropertyHoldCase {
  std::string key;
  std::string value;
  bool holds;
};

class LineHolds : public testing::TestWithParam<PropertyHoldCase> {};

TEST_P(LineHolds, OnlyWhatReadsBackAsTheSameSingleLine) {
  EXPECT_EQ(propertiesLineHolds(GetParam().key, GetParam().value), GetParam().holds);
}

// "a.b=" and 994 bytes make 998, and the newline fills the piece of 999; 995 bytes are one too
// many. A backslash is written as two, so 600 of them need 1200 bytes. A leading blank can be
// escaped, but a trailing tab cannot, since trimming comes before unescaping. Control characters
// that break lines are refused, and so are U+0085 and U+2029 in UTF-8, while other non-ASCII text
// passes. Keys are stricter than in the parser, which does accept an empty one.
INSTANTIATE_TEST_SUITE_P(
    Properties, LineHolds,
    testing::Values(PropertyHoldCase{"a.b", "/var/x", true}, PropertyHoldCase{"a.b", "", true},
                    PropertyHoldCase{"a.b", " lead \\ and\ttab", true}, PropertyHoldCase{"a.b", "caf\xc3\xa9", true},
                    PropertyHoldCase{"a.b", std::string(994, 'x'), true}, PropertyHoldCase{"a.b", std::string(995, 'x'), false},
                    PropertyHoldCase{"a.b", std::string(600, '\\'), false}, PropertyHoldCase{"a.b", "x\ry", false},
                    PropertyHoldCase{"a.b", "x\ny", false}, PropertyHoldCase{"a.b", "x\x1dy", false},
                    PropertyHoldCase{"a.b", "x\xc2\x85y", false}, PropertyHoldCase{"a.b", "x\xe2\x80\xa9y", false},
                    PropertyHoldCase{"a.b", "trailing\t", false}, PropertyHoldCase{"", "v", false}, PropertyHoldCase{"a:b", "v", false},
                    PropertyHoldCase{"a b", "v", false}, PropertyHoldCase{"#a", "v", false}, PropertyHoldCase{"a\\b", "v", false}));

}  // namespace

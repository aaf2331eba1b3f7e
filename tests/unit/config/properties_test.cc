#include "config/properties.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "config/properties_syntax.h"
#include "support/scratch_dir.h"

namespace {

using Kind = PropertyLine::Kind;

struct LineCase {
  std::string line;
  Kind kind;
  std::string key;
  std::string value;
};

class PropertiesLine : public testing::TestWithParam<LineCase> {};

TEST_P(PropertiesLine, Parses) {
  const PropertyLine parsed = propertiesParseLine(GetParam().line);
  EXPECT_EQ(parsed.kind, GetParam().kind);
  if (parsed.kind == Kind::Pair) {
    EXPECT_EQ(parsed.key, GetParam().key);
    EXPECT_EQ(parsed.value, GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, PropertiesLine,
    testing::Values(LineCase{"name=value", Kind::Pair, "name", "value"},
                    LineCase{"name : value", Kind::Pair, "name", "value"},
                    LineCase{"  \tname =  two words  \n", Kind::Pair, "name", "two words"},
                    LineCase{"name=a=b", Kind::Pair, "name", "a=b"},
                    LineCase{"name:a:b=c", Kind::Pair, "name", "a:b=c"},
                    LineCase{"name=", Kind::Pair, "name", ""},
                    LineCase{"=", Kind::Pair, "", ""},
                    LineCase{":", Kind::Pair, "", ""},
                    LineCase{"=value", Kind::Pair, "", "value"},
                    LineCase{"name=#not a comment", Kind::Pair, "name", "#not a comment"},
                    LineCase{"na#me=v", Kind::Pair, "na#me", "v"},
                    LineCase{"name=value\r\n", Kind::Pair, "name", "value"},
                    LineCase{"name=\v\fvalue\v\f", Kind::Pair, "name", "value"},
                    LineCase{"name=value\nother=ignored", Kind::Pair, "name", "value"},
                    // Unescaping after the key's extent and the value's trimming.
                    LineCase{"a\\=b=c", Kind::Pair, "a", "b=c"},
                    LineCase{"a\\ b=c", Kind::SyntaxError, "", ""},
                    LineCase{"k=\\\\x\\n\\", Kind::Pair, "k", "\\xn"},
                    LineCase{"k=\\ ", Kind::Pair, "k", ""},
                    LineCase{"k=v\\ ", Kind::Pair, "k", "v"},
                    LineCase{"k=\\ v", Kind::Pair, "k", " v"},
                    LineCase{"k\\\\=v", Kind::Pair, "k\\", "v"},
                    // Bytes of 0x80 and above are not whitespace.
                    LineCase{"k=\xa0v\xa0", Kind::Pair, "k", "\xa0v\xa0"},
                    LineCase{"\xa0=v", Kind::Pair, "\xa0", "v"},
                    LineCase{"", Kind::Ignored, "", ""},
                    LineCase{"\n", Kind::Ignored, "", ""},
                    LineCase{" \t\r\v\f", Kind::Ignored, "", ""},
                    LineCase{"# comment", Kind::Ignored, "", ""},
                    LineCase{"   #name=value", Kind::Ignored, "", ""},
                    LineCase{"name", Kind::SyntaxError, "", ""},
                    LineCase{"name\n", Kind::SyntaxError, "", ""},
                    LineCase{"name value", Kind::SyntaxError, "", ""},
                    LineCase{"name value=x", Kind::SyntaxError, "", ""},
                    LineCase{"\\", Kind::SyntaxError, "", ""}));

TEST(Properties, NewestPairShadowsAndSetChangesOnlyIt) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  ASSERT_EQ(propertiesLoad(*table, dir.write("one", "k=first\nab=1\nba=2\n").c_str()), 0);
  const char* older = propertiesGet(*table, "k");
  ASSERT_EQ(propertiesLoad(*table, dir.write("two", "k=second\n").c_str()), 0);
  EXPECT_STREQ(propertiesGet(*table, "k"), "second");
  EXPECT_STREQ(older, "first");  // shadowed pairs stay in place
  EXPECT_STREQ(propertiesGet(*table, "ab"), "1");
  EXPECT_STREQ(propertiesGet(*table, "ba"), "2");
  EXPECT_EQ(propertiesGet(*table, "K"), nullptr);

  propertiesSet(*table, "k", "third");
  EXPECT_STREQ(propertiesGet(*table, "k"), "third");
  EXPECT_STREQ(older, "first");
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
  const std::string first = "a=" + std::string(997, 'v');  // exactly one piece
  ASSERT_EQ(propertiesLoad(*table, dir.write("f", first + "b=c\n").c_str()), 0);
  EXPECT_EQ(propertiesGet(*table, "a"), std::string(997, 'v'));
  EXPECT_STREQ(propertiesGet(*table, "b"), "c");
}

TEST(Properties, NulByteEndsThePiece) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  ASSERT_EQ(propertiesLoad(*table, dir.write("f", std::string("a=1\0junk\nb=2\n", 13)).c_str()), 0);
  EXPECT_STREQ(propertiesGet(*table, "a"), "1");
  EXPECT_STREQ(propertiesGet(*table, "b"), "2");
}

TEST(Properties, FileThatCannotBeReadGivesMinusOne) {
  ScratchDir dir;
  auto table = newProperties("t", 20);
  errno = 0;
  EXPECT_EQ(propertiesLoad(*table, dir.file("missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(propertiesLoad(*table, dir.file("").c_str()), -1);  // a directory
  EXPECT_EQ(errno, EISDIR);
}

struct ErrorCase {
  std::string text;
  int line;
};

class PropertiesSyntaxError : public testing::TestWithParam<ErrorCase> {};

TEST_P(PropertiesSyntaxError, NamesPathAndLine) {
  ScratchDir dir;
  const std::string file = dir.write("conf", GetParam().text);
  auto table = newProperties("t", 20);
  EXPECT_EXIT(propertiesLoad(*table, file.c_str()), testing::ExitedWithCode(1),
              "^" + file + ": error on line " + std::to_string(GetParam().line) + "\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PropertiesSyntaxError,
    testing::Values(ErrorCase{"bad\n", 1},
                    // Ignored lines are counted.
                    ErrorCase{"\n   \n# c\nbad\nworse\n", 4},
                    ErrorCase{"a=1\nb=2\nlast", 3},
                    // The rest of a long line is a line of its own.
                    ErrorCase{"a=" + std::string(997, 'v') + "bad\n", 2},
                    ErrorCase{"a=" + std::string(997, 'v') + "b=c\nbad\n", 3}));

}  // namespace

namespace {

struct HoldCase {
  std::string key;
  std::string value;
  bool holds;
};

class LineHolds : public testing::TestWithParam<HoldCase> {};

TEST_P(LineHolds, OnlyWhatReadsBackAsTheSameSingleLine) {
  EXPECT_EQ(propertiesLineHolds(GetParam().key, GetParam().value), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, LineHolds,
    testing::Values(HoldCase{"a.b", "/var/x", true}, HoldCase{"a.b", "", true},
                    HoldCase{"a.b", " lead \\ and\ttab", true}, HoldCase{"a.b", "caf\xc3\xa9", true},
                    HoldCase{"a.b", std::string(994, 'x'), true}, HoldCase{"a.b", std::string(995, 'x'), false},
                    HoldCase{"a.b", std::string(600, '\\'), false}, HoldCase{"a.b", "x\ry", false},
                    HoldCase{"a.b", "x\ny", false}, HoldCase{"a.b", "x\x1dy", false},
                    HoldCase{"a.b", "x\xc2\x85y", false}, HoldCase{"a.b", "x\xe2\x80\xa9y", false},
                    HoldCase{"a.b", "trailing\t", false}, HoldCase{"", "v", false}, HoldCase{"a:b", "v", false},
                    HoldCase{"a b", "v", false}, HoldCase{"#a", "v", false}, HoldCase{"a\\b", "v", false}));

}  // namespace

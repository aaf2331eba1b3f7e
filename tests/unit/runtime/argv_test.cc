/*
 * Checks the helpers that build a program's arguments as a vector of strings, above all with
 * empty, null and shared input. Each test fills a list and compares its words, its count or its
 * joined text.
 */
#include "runtime/argv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/driver_state.h"

namespace {

using testsupport::runInChild;
using Strings = std::vector<std::string>;

TEST(ArgumentWords, EmptyListCountsNothingAndJoinsToTheEmptyString) {
  Strings list;
  EXPECT_EQ(wordCount(list), 0);
  EXPECT_EQ(joinWords(list), "");
  const char* empty[] = {nullptr};
  appendArgv(&list, empty);
  EXPECT_EQ(wordCount(list), 0);
  EXPECT_EQ(joinWords(list), "");
}

TEST(ArgumentWords, EmptyWordsCountButLeaveNoTraceInTheJoin) {
  Strings together = {"a", "", "b"};
  Strings apart;
  for (const char* word : {"a", "", "b"}) appendWord(&apart, word);
  for (const Strings* list : {&together, &apart}) {
    EXPECT_EQ(wordCount(*list), 3);
    EXPECT_EQ(joinWords(*list), "a b");
  }
  EXPECT_EQ(joinWords(Strings{"", "x", ""}), "x");
}

TEST(ArgumentWords, OptionWordAndValueAreSeparateWords) {
  Strings list;
  appendOption(&list, 'p', "123456-01");
  // A null value adds the option word alone, while an empty one, as in the next call, still adds a
  // word of its own.
  appendOption(&list, 'L', nullptr);
  appendOption(&list, '=', "");
  EXPECT_EQ(list, (Strings{"-p", "123456-01", "-L", "-=", ""}));
}

TEST(ArgumentWords, AppendingWordsCopies) {
  Strings list;
  list = {"a", "b"};
  appendWords(&list, Strings{});
  EXPECT_EQ(list, (Strings{"a", "b"}));
  // Source and destination are the same list here. The words must double exactly once, even though
  // growing the list may move the ones being read.
  appendWords(&list, list);
  EXPECT_EQ(list, (Strings{"a", "b", "a", "b"}));
}

TEST(ArgumentWords, KeepsCopiesOfWhatItWasGiven) {
  std::string word = "before";
  char vectorWord[] = "vec";
  char* vector[] = {vectorWord, nullptr};
  Strings list;
  appendWord(&list, word.c_str());
  appendArgv(&list, vector);
  word = "after";
  vectorWord[0] = 'X';
  EXPECT_EQ(list, (Strings{"before", "vec"}));
}

}  // namespace

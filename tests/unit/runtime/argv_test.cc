#include "runtime/argv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/driver_state.h"

namespace {

using testsupport::runInChild;
using Strings = std::vector<std::string>;

TEST(Arglist, EmptyListCountsNothingAndJoinsToTheEmptyString) {
  Arglist list;
  EXPECT_EQ(wordCount(list), 0);
  EXPECT_EQ(joinWords(list), "");
  const char* empty[] = {nullptr};
  appendArgv(&list, empty);
  EXPECT_EQ(wordCount(list), 0);
  EXPECT_EQ(joinWords(list), "");
}

TEST(Arglist, EmptyWordsCountButLeaveNoTraceInTheJoin) {
  Arglist together;
  together.words = {"a", "", "b"};
  Arglist apart;
  for (const char* word : {"a", "", "b"}) appendWord(&apart, word);
  for (const Arglist* list : {&together, &apart}) {
    EXPECT_EQ(wordCount(*list), 3);
    EXPECT_EQ(joinWords(*list), "a b");
  }
  Arglist edges;
  edges.words = {"", "x", ""};
  EXPECT_EQ(joinWords(edges), "x");
}

TEST(Arglist, OptionWordAndValueAreSeparateWords) {
  Arglist list;
  appendOption(&list, 'p', "123456-01");
  appendOption(&list, 'L', nullptr);
  appendOption(&list, '=', "");
  EXPECT_EQ(list.words, (Strings{"-p", "123456-01", "-L", "-=", ""}));
}

TEST(Arglist, ConcatenatingListsCopies) {
  Arglist list;
  list.words = {"a", "b"};
  appendList(&list, Arglist{});
  EXPECT_EQ(list.words, (Strings{"a", "b"}));
  appendList(&list, list);
  EXPECT_EQ(list.words, (Strings{"a", "b", "a", "b"}));
}

TEST(Arglist, KeepsCopiesOfWhatItWasGiven) {
  std::string word = "before";
  char vectorWord[] = "vec";
  char* vector[] = {vectorWord, nullptr};
  Arglist list;
  appendWord(&list, word.c_str());
  appendArgv(&list, vector);
  word = "after";
  vectorWord[0] = 'X';
  EXPECT_EQ(list.words, (Strings{"before", "vec"}));
}

}  // namespace

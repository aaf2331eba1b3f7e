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
  EXPECT_EQ(arglist_count(list), 0);
  EXPECT_EQ(arglist_tostring(list), "");
  const char* empty[] = {nullptr};
  arglist_concat_argv(&list, empty);
  EXPECT_EQ(arglist_count(list), 0);
  EXPECT_EQ(arglist_tostring(list), "");
}

TEST(Arglist, EmptyWordsCountButLeaveNoTraceInTheJoin) {
  Arglist together;
  arglist_vconcat(&together, "a", "", "b", nullptr);
  Arglist apart;
  for (const char* word : {"a", "", "b"}) arglist_concat_arg(&apart, word);
  for (const Arglist* list : {&together, &apart}) {
    EXPECT_EQ(arglist_count(*list), 3);
    EXPECT_EQ(arglist_tostring(*list), "a b");
  }
  Arglist edges;
  arglist_vconcat(&edges, "", "x", "", nullptr);
  EXPECT_EQ(arglist_tostring(edges), "x");
}

TEST(Arglist, OptionWordAndValueAreSeparateWords) {
  Arglist list;
  arglist_concat_opt_arg(&list, 'p', "123456-01");
  arglist_concat_opt_arg(&list, 'L', nullptr);
  arglist_concat_opt_arg(&list, '=', "");
  EXPECT_EQ(list.words, (Strings{"-p", "123456-01", "-L", "-=", ""}));
}

TEST(Arglist, ConcatenatingListsCopies) {
  Arglist list;
  arglist_vconcat(&list, "a", "b", nullptr);
  arglist_concat_arglist(&list, Arglist{});
  EXPECT_EQ(list.words, (Strings{"a", "b"}));
  arglist_concat_arglist(&list, list);
  EXPECT_EQ(list.words, (Strings{"a", "b", "a", "b"}));
}

TEST(Arglist, KeepsCopiesOfWhatItWasGiven) {
  std::string word = "before";
  char vectorWord[] = "vec";
  char* vector[] = {vectorWord, nullptr};
  Arglist list;
  arglist_concat_arg(&list, word.c_str());
  arglist_concat_argv(&list, vector);
  word = "after";
  vectorWord[0] = 'X';
  EXPECT_EQ(list.words, (Strings{"before", "vec"}));
}

TEST(Arglist, FreedListIsEmptyAndCanGrowAgain) {
  Arglist list;
  arglist_free(&list);
  EXPECT_EQ(arglist_count(list), 0);
  arglist_vconcat(&list, "a", nullptr);
  arglist_free(&list);
  EXPECT_EQ(arglist_count(list), 0);
  arglist_concat_arg(&list, "b");
  EXPECT_EQ(arglist_tostring(list), "b");
}

}  // namespace

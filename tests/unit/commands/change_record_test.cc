// Which runs change the host, and so take the host-wide lock and are recorded.
#include "commands/change_record.h"

#include <string>

namespace {

// One command may appear both with and without its read-only option, as remove does: the same row
// then counts as changing the host in one run and not in the other.
struct RunCase {
  const char* subcommand;
  bool readOnlyOptionGiven;
  bool changes;
};

TEST(ChangeRecord, TheRunsThatChangeTheHostAreKnownFromTheTableAndTheirOptions) {
  const RunCase cases[] = {
      {"add", false, true},       {"remove", false, true},   {"remove", true, false},   {"download", false, true},
      {"update", false, true},    {"set", false, true},      {"unset", false, true},    {"reboot", false, true},
      {"analyze", false, false},  {"order", false, false},   {"list", false, false},    {"get", false, false},
      {"getdocument", false, false},
  };
  for (const RunCase& c : cases) {
    // The result is dereferenced unchecked, so each name in the cases must be in the command
    // table.
    const Command& command = *findCommand(c.subcommand);
    Invocation invocation;
    // The option is entered as if already parsed, with no argument.
    if (c.readOnlyOptionGiven) invocation.ownOptions.push_back({command.readOnlyOption, nullptr});
    EXPECT_EQ(changesHost(command, invocation), c.changes) << c.subcommand << c.readOnlyOptionGiven;
  }
}

TEST(ChangeRecord, OnlyACommandThatMayChangeTheHostKeepsItsCommandLine) {
  char add[] = "add", dash[] = "-i", id[] = "111111-01", list[] = "list";
  // The words are laid out like argv, with the subcommand first and included in the count of 3.
  char* addWords[] = {add, dash, id};
  char* listWords[] = {list};
  EXPECT_EQ(wordsToRecord(*findCommand("add"), 3, addWords), (std::vector<std::string>{"add", "-i", "111111-01"}));
  EXPECT_TRUE(wordsToRecord(*findCommand("list"), 1, listWords).empty());
}

}  // namespace

// The command table against the privilege matrix: who may run what, and which
// commands work on a list of updates.
#include "commands/command_table.h"

#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using Row = std::tuple<Authorization, UpdateList, Operands>;

const std::map<std::string, Row> kMatrix = {
    {"add", {Authorization::write, UpdateList::required, Operands::none}},
    {"analyze", {Authorization::write, UpdateList::optional, Operands::none}},
    {"download", {Authorization::write, UpdateList::optional, Operands::none}},
    {"get", {Authorization::none, UpdateList::none, Operands::any}},
    {"getdocument", {Authorization::none, UpdateList::none, Operands::any}},
    {"order", {Authorization::read, UpdateList::required, Operands::none}},
    {"remove", {Authorization::write, UpdateList::required, Operands::none}},
    {"set", {Authorization::write, UpdateList::none, Operands::required}},
    {"unset", {Authorization::write, UpdateList::none, Operands::required}},
    {"update", {Authorization::write, UpdateList::optional, Operands::none}},
    {"reboot", {Authorization::write, UpdateList::none, Operands::none}},
    {"list", {Authorization::read, UpdateList::none, Operands::none}},
};

TEST(CommandTable, MatchesThePrivilegeMatrix) {
  EXPECT_EQ(commandTable().size(), kMatrix.size());
  for (const Command& command : commandTable()) {
    const auto row = kMatrix.find(command.name);
    ASSERT_NE(row, kMatrix.end()) << command.name;
    EXPECT_EQ(Row(command.authorization, command.updates, command.operands), row->second) << command.name;
    EXPECT_EQ(command.missingOperands != nullptr, command.operands == Operands::required) << command.name;
    EXPECT_EQ(command.shortOptions == ShortOptions::none, std::string(command.name) == "reboot") << command.name;
    EXPECT_NE(command.execute, nullptr) << command.name;
    EXPECT_NE(command.usage, nullptr) << command.name;
  }
}

}  // namespace

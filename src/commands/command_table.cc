#include "commands/command_table.h"

#include <cstring>

#include "commands/commands.h"
#include "runtime/fatal.h"

namespace {

using enum Authorization;
constexpr UpdateList kNoList = UpdateList::none;
constexpr UpdateList kOptionalList = UpdateList::optional;
constexpr UpdateList kRequiredList = UpdateList::required;
constexpr Operands kNoOperands = Operands::none;
constexpr Operands kAnyOperands = Operands::any;
constexpr Operands kSomeOperands = Operands::required;
constexpr ShortOptions kOwnAndCommon = ShortOptions::ownAndCommon;

// Texts looked up when shown; N_ marks them for the catalogue template.
constexpr const char* kNoAssignments = N_("No parameter assignments specified.");
constexpr const char* kNoParameters = N_("No parameters specified.");

constexpr Command kCommands[] = {
    {"add", "d:", write, kRequiredList, kNoOperands, nullptr, kOwnAndCommon, addParse, addExecute, addUsage},
    {"analyze", "@C:", write, kOptionalList, kNoOperands, nullptr, kOwnAndCommon, analyzeParse, analyzeExecute,
     analyzeUsage},
    {"download", "d:C:", write, kOptionalList, kNoOperands, nullptr, kOwnAndCommon, downloadParse, downloadExecute,
     downloadUsage},
    {"get", "", Authorization::none, kNoList, kAnyOperands, nullptr, kOwnAndCommon, nullptr, getExecute, getUsage},
    {"getdocument", "", Authorization::none, kNoList, kAnyOperands, nullptr, kOwnAndCommon, nullptr,
     getdocumentExecute, getdocumentUsage},
    {"order", "d:", read, kRequiredList, kNoOperands, nullptr, kOwnAndCommon, orderParse, orderExecute, orderUsage},
    {"remove", "q", write, kRequiredList, kNoOperands, nullptr, kOwnAndCommon, removeParse, removeExecute,
     removeUsage},
    {"set", "", write, kNoList, kSomeOperands, kNoAssignments, kOwnAndCommon, nullptr, setExecute, setUsage},
    {"unset", "", write, kNoList, kSomeOperands, kNoParameters, kOwnAndCommon, nullptr, unsetExecute, unsetUsage},
    {"update", "d:C:", write, kOptionalList, kNoOperands, nullptr, kOwnAndCommon, updateParse, updateExecute,
     updateUsage},
    {"reboot", "", write, kNoList, kNoOperands, nullptr, ShortOptions::none, nullptr, rebootExecute, rebootUsage},
    {"list", "@", read, kNoList, kNoOperands, nullptr, kOwnAndCommon, listParse, listExecute, listUsage},
};

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

const Command* findCommand(const char* word) {
  for (const Command& command : kCommands)
    if (strcmp(word, command.name) == 0) return &command;
  return nullptr;
}

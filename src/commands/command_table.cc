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
    {"add", "d:", "d", write, kRequiredList, kNoOperands, nullptr, kOwnAndCommon, addExecute, addUsage, HostChange::add},
    {"analyze", "@C:", "C", write, kOptionalList, kNoOperands, nullptr, kOwnAndCommon, analyzeExecute,
     analyzeUsage},
    {"download", "d:C:", "dC", write, kOptionalList, kNoOperands, nullptr, kOwnAndCommon, downloadExecute,
     downloadUsage, HostChange::download},
    {"get", "", "", Authorization::none, kNoList, kAnyOperands, nullptr, kOwnAndCommon, getExecute, getUsage},
    {"getdocument", "", "", Authorization::none, kNoList, kAnyOperands, nullptr, kOwnAndCommon, getdocumentExecute, getdocumentUsage},
    {"order", "d:", "d", read, kRequiredList, kNoOperands, nullptr, kOwnAndCommon, orderExecute, orderUsage},
    // -q goes along, or another system would remove what was only to be listed.
    {"remove", "q", "q", write, kRequiredList, kNoOperands, nullptr, kOwnAndCommon, removeExecute,
     removeUsage, HostChange::remove, 'q'},
    {"set", "", "", write, kNoList, kSomeOperands, kNoAssignments, kOwnAndCommon, setExecute, setUsage, HostChange::set},
    {"unset", "", "", write, kNoList, kSomeOperands, kNoParameters, kOwnAndCommon, unsetExecute, unsetUsage, HostChange::unset},
    {"update", "d:C:", "dC", write, kOptionalList, kNoOperands, nullptr, kOwnAndCommon, updateExecute,
     updateUsage, HostChange::update},
    {"reboot", "", "", write, kNoList, kNoOperands, nullptr, ShortOptions::none, rebootExecute, rebootUsage, HostChange::reboot},
    {"list", "@", "", read, kNoList, kNoOperands, nullptr, kOwnAndCommon, listExecute, listUsage},
};

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

const Command* findCommand(const char* word) {
  for (const Command& command : kCommands)
    if (strcmp(word, command.name) == 0) return &command;
  return nullptr;
}

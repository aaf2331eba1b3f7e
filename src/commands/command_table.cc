/*
 * Holds the subcommands as constant rows and answers questions about them. A name leads to its row
 * through findCommand, and the row's fields then decide how the command is treated. The last two
 * functions combine a row with the options parsed into the invocation, so they are meaningful only
 * once the command's own options are recorded there.
 */
#include "commands/command_table.h"

#include <cstring>

#include "commands/commands.h"
#include "runtime/fatal.h"

namespace {

// Texts looked up when shown; N_ marks them for the catalogue template.
constexpr const char* kNoAssignments = N_("No parameter assignments specified.");
constexpr const char* kNoParameters = N_("No parameters specified.");

using enum Authorization;

// Unqualified none, read and write are Authorization values; other enums need their prefix. A row
// that leaves out authorization still compiles and gets none, and one without execute gets a null
// pointer. In options a colon marks a letter that takes a value; forwardedOptions holds bare
// letters, so analyze's "@C:" forwards C but not @.
constexpr Command kCommands[] = {
    {.name = "add", .options = "d:", .forwardedOptions = "d", .authorization = write,
     .updates = UpdateList::required, .execute = addExecute, .usage = addUsage,
     .changes = HostChange::add},
    {.name = "analyze", .options = "@C:", .forwardedOptions = "C", .authorization = write,
     .updates = UpdateList::optional, .execute = analyzeExecute, .usage = analyzeUsage},
    {.name = "download", .options = "d:C:", .forwardedOptions = "dC", .authorization = write,
     .updates = UpdateList::optional, .execute = downloadExecute, .usage = downloadUsage,
     .changes = HostChange::download},
    {.name = "get", .authorization = none, .operands = Operands::any, .execute = getExecute, .usage = getUsage},
    {.name = "getdocument", .authorization = none, .operands = Operands::any, .execute = getdocumentExecute,
     .usage = getdocumentUsage},
    {.name = "order", .options = "d:", .forwardedOptions = "d", .authorization = read,
     .updates = UpdateList::required, .execute = orderExecute, .usage = orderUsage},
    // -q goes along, or another system would remove what was only to be listed.
    {.name = "remove", .options = "q", .forwardedOptions = "q", .authorization = write,
     .updates = UpdateList::required, .execute = removeExecute, .usage = removeUsage,
     .changes = HostChange::remove, .readOnlyOption = 'q'},
    {.name = "set", .authorization = write, .operands = Operands::required, .missingOperands = kNoAssignments,
     .execute = setExecute, .usage = setUsage, .changes = HostChange::set},
    {.name = "unset", .authorization = write, .operands = Operands::required, .missingOperands = kNoParameters,
     .execute = unsetExecute, .usage = unsetUsage, .changes = HostChange::unset},
    {.name = "update", .options = "d:C:", .forwardedOptions = "dC", .authorization = write,
     .updates = UpdateList::optional, .execute = updateExecute, .usage = updateUsage,
     .changes = HostChange::update},
    {.name = "reboot", .authorization = write, .shortOptions = ShortOptions::none, .execute = rebootExecute,
     .usage = rebootUsage, .changes = HostChange::reboot},
    {.name = "list", .options = "@", .authorization = read, .execute = listExecute, .usage = listUsage,
     .systemList = true},
};

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

// The match is exact and case-sensitive, so "up" does not find update; word must not be null.
const Command* findCommand(const char* word) {
  // Iterates by reference because the address returned must be that of the table's row, which
  // outlives the call.
  for (const Command& command : kCommands)
    if (strcmp(word, command.name) == 0) return &command;
  return nullptr;
}

// True for remove, false for remove -q, and false for order, which needs only read.
bool mayStartLastingRootTool(const Command& command, const Invocation& invocation) {
  return command.authorization == Authorization::write && !onlyLists(command, invocation);
}

// False for list and order too, since their rows name no readOnlyOption; only remove has one.
bool onlyLists(const Command& command, const Invocation& invocation) {
  return command.readOnlyOption != '\0' && optionGiven(invocation, command.readOnlyOption);
}

// Update list files (-x idlist=) and system list files (-x mlist=): whatever
// a file holds, what is taken from it is a well-formed update ID or system
// name that stands in the file.
#include <string_view>

#include "commands/command_table.h"
#include "commands/invocation.h"
#include "commands/update_list.h"
#include "frontend/mendor.h"
#include "fuzz_support.h"

namespace {


// Six digits, a dash and two digits.
bool isUpdateId(std::string_view id) {
  if (id.size() != 9 || id[6] != '-') return false;
  for (size_t i = 0; i < id.size(); ++i)
    if (i != 6 && (id[i] < '0' || id[i] > '9')) return false;
  return true;
}

void checkUpdateList(const Invocation& invocation, std::string_view input) {
  for (const std::string& id : invocation.updateIds) {
    fuzz::require(isUpdateId(id), "an update ID from a list file is well formed");
    fuzz::require(input.find(id) != std::string_view::npos, "an update ID stands in its list file");
  }
}

// The targets hold "-n" and a name for each system.
void checkSystemList(const Invocation& invocation, std::string_view input) {
  const std::vector<std::string>& words = invocation.targetSystems;
  fuzz::require(words.size() % 2 == 0, "each system comes as -n and its name");
  for (size_t i = 0; i < words.size(); i += 2) {
    const std::string& name = words[i + 1];
    fuzz::require(words[i] == "-n", "each system comes as -n and its name");
    fuzz::require(!name.empty() && name.find_first_of(" \t#\n") == std::string::npos,
                  "a system name holds no blank, tab, newline or #");
    fuzz::require(input.find(name) != std::string_view::npos, "a system name stands in its list file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::catchErrorExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file;
  const std::string_view input = fuzz::text(data, size);
  const std::string& path = file.hold(input);
  const std::string idlist = "idlist=" + path;
  const std::string mlist = "mlist=" + path;

  Invocation invocation;
  fuzz::require(fuzz::runToErrorExit([&] { parseUpdateListOption(invocation, 'x', idlist.c_str()); }) == -1,
                "a readable update list file is read");
  checkUpdateList(invocation, input);
  fuzz::require(
      fuzz::runToErrorExit([&] { parseCommonOption(*findCommand("add"), invocation, 'x', mlist.c_str()); }) == -1,
      "a readable system list file is read");
  checkSystemList(invocation, input);
  return 0;
}

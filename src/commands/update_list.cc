// The update list of the command line: -i options and update list files.
#include "commands/change_record.h"
#include "commands/update_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "commands/listfile.h"
#include "commands/invocation.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"
#include "updates/update_id.h"

namespace {

constexpr std::string_view kUpdateListPrefix = "idlist=";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool continuesId(char c) { return c == '-' || isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

const char* updateIdOfListLine(const char* line, char* id) {
  line += strspn(line, " \t");
  for (size_t at = 0; at < kListedIdLength; ++at)
    if (at == 6 ? line[at] != '-' : !isDigit(line[at])) return nullptr;
  // "123456-012" is no ID, not "123456-01".
  if (continuesId(line[kListedIdLength])) return nullptr;
  memcpy(id, line, kListedIdLength);
  id[kListedIdLength] = '\0';
  return id;
}

namespace {

// Room for as many IDs as the file could hold (each line of one at least
// kListedIdLength bytes and its newline), so that a long list is not copied
// as it grows; a large reservation takes memory only as it is filled.
void reserveForListFile(Invocation& invocation, const char* path) {
  constexpr size_t kMostReserved = size_t{1} << 22;
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const size_t lines = std::min(static_cast<size_t>(info.st_size) / (kListedIdLength + 1) + 1, kMostReserved);
  invocation.updateIds.reserve(invocation.updateIds.size() + lines);
}

void readUpdateListFile(Invocation& invocation, const char* path) {
  reserveForListFile(invocation, path);
  forEachListLine(path, [&invocation](const char* line) {
    char id[kListedIdLength + 1];
    if (updateIdOfListLine(line, id) != nullptr) addUpdateId(invocation, id);
  });
}

}  // namespace

bool parseUpdateListOption(Invocation& invocation, char option, const char* arg) {
  if (option == 'i') {
    addUpdateId(invocation, arg);
    return true;
  }
  if (option == 'x' && std::string_view(arg).starts_with(kUpdateListPrefix)) {
    readUpdateListFile(invocation, arg + kUpdateListPrefix.size());
    return true;
  }
  return false;
}

void requireToolOperandIds(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (isToolOperandId(id)) continue;
    recordItemRefused(id);
    fatal(kExitSyntax, tr("Bad update ID \"%s\""), escapedForTerminal(id).c_str());
  }
}

std::vector<std::string> updateIdsNewestFirst(const std::vector<std::string>& ids) { return {ids.rbegin(), ids.rend()}; }

std::string updateIdsCommaList(const std::vector<std::string>& ids) {
  std::string joined;
  const char* separator = "";
  for (const std::string& id : updateIdsNewestFirst(ids)) {
    joined += separator + id;
    separator = ",";
  }
  return joined;
}

int forEachUpdate(const std::vector<std::string>& ids, const std::function<int(const char* id)>& action) {
  int worst = 0;
  for (const std::string& id : ids) worst = std::max(worst, action(id.c_str()));
  return worst;
}

// The update list of the command line: -i options and update list files.
#include "commands/update_list.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

#include "commands/listfile.h"
#include "commands/invocation.h"
#include "runtime/argv.h"

namespace {

// An ID ends the line or is followed by something that cannot continue it:
// "123456-012" is no ID, not "123456-01".
constexpr const char* kUpdateListPatterns[] = {
    "^[ \t]*([0-9]{6}-[0-9]{2})$0$",
    "^[ \t]*([0-9]{6}-[0-9]{2})$0[^-0-9A-Za-z]",
};
constexpr std::string_view kUpdateListPrefix = "idlist=";

// The IDs in the order given; the list proper runs the other way, from the
// most recently added ID to the first. A deque keeps the strings in place,
// and the list is never destroyed: the cancel reader of remove may still
// read the ID in progress while the process exits.
std::deque<std::string>& givenIds() {
  static auto* ids = new std::deque<std::string>;
  return *ids;
}

void addId(const char* id) {
  appendOption(&forwardedArguments, 'i', id);
  givenIds().emplace_back(id);
}

char* parseUpdateListRecord(const char* line, char* buffer) {
  static const sysv::CompiledPattern* compiled[] = {compileListPattern(kUpdateListPatterns[0]),
                                                    compileListPattern(kUpdateListPatterns[1])};
  for (const sysv::CompiledPattern* pattern : compiled)
    if (sysv::regex(*pattern, line, buffer)) return buffer;
  return nullptr;
}

void readUpdateListFile(const char* path) {
  forEachListLine(path, [](const char* line) {
    char id[sysv::kCaptureSize];
    if (parseUpdateListRecord(line, id) != nullptr) addId(id);
  });
}

}  // namespace

bool parseUpdateListOption(char option, const char* arg) {
  if (option == 'i') {
    addId(arg);
    return true;
  }
  if (option == 'x' && std::string_view(arg).starts_with(kUpdateListPrefix)) {
    readUpdateListFile(arg + kUpdateListPrefix.size());
    return true;
  }
  return false;
}

int updateListSize() { return static_cast<int>(givenIds().size()); }

std::vector<std::string> updateIdsNewestFirst() {
  const std::deque<std::string>& ids = givenIds();
  return {ids.rbegin(), ids.rend()};
}

std::string updateIdsCommaList() {
  std::string joined;
  const char* separator = "";
  for (const std::string& id : updateIdsNewestFirst()) {
    joined += separator + id;
    separator = ",";
  }
  return joined;
}

int forEachGivenUpdate(int (*action)(const char* id)) {
  int worst = 0;
  for (const std::string& id : givenIds()) worst = std::max(worst, action(id.c_str()));
  return worst;
}

void clearUpdateList() { givenIds().clear(); }

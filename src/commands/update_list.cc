// The update list of the command line: -i options and update list files.
#include "commands/update_list.h"

#include <algorithm>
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

void addId(Invocation& invocation, const char* id) {
  appendOption(&invocation.forwarded, 'i', id);
  invocation.updateIds.emplace_back(id);
}

char* parseUpdateListRecord(const char* line, char* buffer) {
  static const sysv::CompiledPattern* compiled[] = {compileListPattern(kUpdateListPatterns[0]),
                                                    compileListPattern(kUpdateListPatterns[1])};
  for (const sysv::CompiledPattern* pattern : compiled)
    if (sysv::regex(*pattern, line, buffer)) return buffer;
  return nullptr;
}

void readUpdateListFile(Invocation& invocation, const char* path) {
  forEachListLine(path, [&invocation](const char* line) {
    char id[sysv::kCaptureSize];
    if (parseUpdateListRecord(line, id) != nullptr) addId(invocation, id);
  });
}

}  // namespace

bool parseUpdateListOption(Invocation& invocation, char option, const char* arg) {
  if (option == 'i') {
    addId(invocation, arg);
    return true;
  }
  if (option == 'x' && std::string_view(arg).starts_with(kUpdateListPrefix)) {
    readUpdateListFile(invocation, arg + kUpdateListPrefix.size());
    return true;
  }
  return false;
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

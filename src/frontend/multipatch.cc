// The update list of the command line: -i options and update list files.
#include "frontend/multipatch.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

#include "frontend/listfile.h"
#include "runtime/util.h"

namespace {

constexpr const char* kUpdateListPattern = "^[ \t]*([0-9]{6}-[0-9]{2})$0.*";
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
  arglist_concat_opt_arg(&tool_args, 'i', id);
  givenIds().emplace_back(id);
}

char* parsePatchListRecord(const char* line, char* buffer) {
  static const sysv::CompiledPattern* compiled = compileListPattern(kUpdateListPattern);
  return sysv::regex(*compiled, line, buffer) ? buffer : nullptr;
}

void readPatchListFile(const char* path) {
  forEachListLine(path, [](const char* line) {
    char id[sysv::kCaptureSize];
    if (parsePatchListRecord(line, id) != nullptr) addId(id);
  });
}

}  // namespace

void multiPatchParseOpt(SubCommand* sc, char option, const char* arg) {
  if (option == 'i') {
    addId(arg);
    return;
  }
  if (option == 'x' && std::string_view(arg).starts_with(kUpdateListPrefix)) {
    readPatchListFile(arg + kUpdateListPrefix.size());
    return;
  }
  mendorParseOpt(sc, option, arg);
}

void multiPatchValidate(SubCommand* sc, int argc, char** argv) {
  mendorValidate(sc, argc, argv);
  if (static_cast<MultiPatchSubCommand*>(sc)->requireList != 0 && givenIds().empty())
    fatal(kExitSyntax, "%s", tr("No patches specified."));
}

int multiPatchListSize() { return static_cast<int>(givenIds().size()); }

std::vector<std::string> multiPatchArray() {
  const std::deque<std::string>& ids = givenIds();
  return {ids.rbegin(), ids.rend()};
}

std::string multiPatchCommaList() {
  std::string joined;
  const char* separator = "";
  for (const std::string& id : multiPatchArray()) {
    joined += separator + id;
    separator = ",";
  }
  return joined;
}

int multiPatchExecute(MultiPatchSubCommand* sc, int, char**) {
  int worst = 0;
  for (const std::string& id : givenIds()) worst = std::max(worst, sc->executeOne(sc, id.c_str()));
  return worst;
}

void multiPatchClear() { givenIds().clear(); }

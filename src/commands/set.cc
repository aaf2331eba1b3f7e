#include <string>
#include <string_view>

#include "commands/commands.h"
#include "commands/parameter_tool.h"
#include "config/properties_syntax.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"

namespace {

// An assignment that would not read back as the same single line would break
// the settings file for every later run, root's included: it is refused
// before anything is written.
void refuseWhatWouldNotReadBack(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const std::string_view assignment = argv[i];
    const size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(assignment.substr(0, equals));
    if (!propertiesLineHolds(name, assignment.substr(equals + 1)))
      fatal(kExitSyntax, tr("%s: not a setting that one line of the settings file can hold"),
            escapedForTerminal(name).c_str());
  }
}

}  // namespace

// An operand without "=" is passed on unchanged: the tool judges it.
int setExecute(const Invocation&, int argc, char** argv) {
  refuseWhatWouldNotReadBack(argc, argv);
  return parameterToolExecute('=', argc, argv, Identity::privileged);
}

std::vector<const char*> setUsage() {
  return {tr("mendor set [opts] parameter-name=parameter-value ...\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor set -L parameter-name=parameter-value ...\n")};
}

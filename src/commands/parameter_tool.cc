#include "commands/parameter_tool.h"

#include "commands/privileged_run.h"
#include "runtime/paths.h"

Arglist parameterToolArglist(char flag, int argc, char** argv) {
  Arglist args;
  arglist_concat_arg(&args, "fxwsetup");
  for (int i = 0; i < argc; ++i) arglist_concat_opt_arg(&args, flag, argv[i]);
  return args;
}

int parameterToolExecute(char flag, int argc, char** argv, ToolIdentity identity) {
  checkFixwise(paths::kParameterTool);
  const Arglist args = parameterToolArglist(flag, argc, argv);
  const auto run = [&] { return arglist_runFilter(nullptr, nullptr, paths::kParameterTool, args); };
  return toolResult(identity == ToolIdentity::privileged ? runWithSuperPowers(run) : run());
}

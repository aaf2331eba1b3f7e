/*
 * Puts the flag before every operand in one argument list, so a single tool run serves them all;
 * that run's status is recorded for every item and then reduced to 0 or 1.
 */
#include "commands/parameter_tool.h"

#include "commands/change_record.h"
#include "commands/privileged_run.h"
#include "runtime/child.h"
#include "runtime/system_checks.h"
#include "runtime/argv.h"
#include "runtime/paths.h"

std::vector<std::string> parameterToolArguments(char flag, int argc, char** argv) {
  std::vector<std::string> args;
  appendWord(&args, "fxwsetup");
  for (int i = 0; i < argc; ++i) appendOption(&args, flag, argv[i]);
  return args;
}

int parameterToolExecute(char flag, int argc, char** argv, Identity identity) {
  requireExecutable(paths::kParameterTool);
  const int status =
      runOnlyTool({.path = paths::kParameterTool, .words = parameterToolArguments(flag, argc, argv), .identity = identity});
  // Takes the raw wait status, before toolResult reduces it.
  recordEveryItemEnds(status);
  return toolResult(status);
}

#include "commands/service.h"

#include <cstdio>

#include "commands/privileged_run.h"
#include "commands/spool.h"
#include "frontend/multipatch.h"
#include "runtime/paths.h"

namespace {

// Shows the service's failure to reach the update server as our own message.
int analyzeSMF(const char*, const char*) {
  fputs(tr("Connection to server failed."), stderr);
  fputs("\n", stderr);
  return 1;
}

}  // namespace

FilterRule analyzeFilter[] = {
    {"^$", filterIgnore},
    {"^Assessing", filterIgnore},
    {"^\\.", filterIgnore},
    {"^Retrieved", filterIgnore},
    {"^Required", filterIgnore},
    {nullptr, filterPrint},
};

FilterRule analyzeErrFilter[] = {
    {"StateMachine\\.start\\(\\): State machine failed\\.", analyzeSMF},
    {nullptr, filterError},
};

// download and update drop only lines made of dots alone.
FilterRule downloadFilter[] = {
    {"^$", filterIgnore},
    {"^Assessing", filterIgnore},
    {"^\\.\\.*$", filterIgnore},
    {"^Retrieved", filterIgnore},
    {"^Downloading", filterIgnore},
    {nullptr, filterPrint},
};

FilterRule updateFilter[] = {
    {"^$", filterIgnore},
    {"^Assessing", filterIgnore},
    {"^\\.\\.*$", filterIgnore},
    {"^Retrieved", filterIgnore},
    {"^Downloading", filterIgnore},
    {nullptr, filterPrint},
};

void serviceConfOpt(Arglist* confargs, const char* arg) {
  arglist_concat_opt_arg(&tool_args, 'C', arg);
  arglist_concat_opt_arg(confargs, 'C', arg);
}

void serviceParseOpt(ServiceOptions* options, SubCommand* sc, char option, const char* arg) {
  switch (option) {
    case 'C':
      serviceConfOpt(&options->confargs, arg);
      return;
    case 'd':
      spoolDirOption(&options->spooldir, arg);
      return;
    default:
      multiPatchParseOpt(sc, option, arg);
  }
}

Arglist serviceArglist(const ServiceRequest& request, const char* list) {
  Arglist args;
  arglist_concat_arg(&args, "fxwsvc");
  arglist_concat_arg(&args, request.operation);
  if (request.extendedMetadata) arglist_concat_arg(&args, "-@");
  if (list != nullptr) arglist_concat_opt_arg(&args, 'p', list);
  // Our -d is the service's -D: its -d selects the download operation.
  if (request.spooldir != nullptr) arglist_concat_opt_arg(&args, 'D', request.spooldir);
  if (request.confargs != nullptr) arglist_concat_arglist(&args, *request.confargs);
  return args;
}

int serviceExecute(const ServiceRequest& request) {
  checkFixwise(paths::kAnalysisService);
  const std::string list = multiPatchCommaList();
  if (request.spooldir != nullptr) checkAbsolute(request.spooldir);
  const Arglist args = serviceArglist(request, list.empty() ? nullptr : list.c_str());
  return toolResult(runOnlyPrivilegedTool(
      {.path = paths::kAnalysisService, .words = args.words, .outTable = request.outTable, .errTable = request.errTable}));
}

#include "commands/service.h"

#include <cstdio>

#include "commands/privileged_run.h"
#include "commands/invocation.h"
#include "commands/spool.h"
#include "commands/update_list.h"
#include "runtime/paths.h"
#include "runtime/system_checks.h"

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

void serviceConfOpt(Arglist* overrides, const char* arg) {
  appendOption(&forwardedArguments, 'C', arg);
  appendOption(overrides, 'C', arg);
}

bool serviceParse(ServiceOptions* options, char option, const char* arg) {
  switch (option) {
    case 'C':
      serviceConfOpt(&options->overrides, arg);
      return true;
    case 'd':
      downloadDirOption(&options->downloadDir, arg);
      return true;
    default:
      return false;
  }
}

Arglist serviceArglist(const ServiceRequest& request, const char* list) {
  Arglist args;
  appendWord(&args, "fxwsvc");
  appendWord(&args, request.operation);
  if (request.extendedMetadata) appendWord(&args, "-@");
  if (list != nullptr) appendOption(&args, 'p', list);
  // Our -d is the service's -D: its -d selects the download operation.
  if (request.downloadDir != nullptr) appendOption(&args, 'D', request.downloadDir);
  if (request.overrides != nullptr) appendList(&args, *request.overrides);
  return args;
}

int serviceExecute(const ServiceRequest& request) {
  checkFixwise(paths::kAnalysisService);
  const std::string list = updateIdsCommaList();
  if (request.downloadDir != nullptr) checkAbsolute(request.downloadDir);
  const Arglist args = serviceArglist(request, list.empty() ? nullptr : list.c_str());
  return toolResult(runOnlyPrivilegedTool(
      {.path = paths::kAnalysisService, .words = args.words, .outTable = request.outTable, .errTable = request.errTable}));
}

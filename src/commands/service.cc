#include "commands/service.h"

#include <cstdio>
#include <string_view>

#include "commands/change_record.h"
#include "commands/privileged_run.h"
#include "commands/update_list.h"
#include "commands/zone_check.h"
#include "config/config.h"
#include "runtime/argv.h"
#include "runtime/paths.h"
#include "runtime/system_checks.h"
#include "runtime/trusted_dir.h"

namespace {

// Shows the service's failure to reach the update server as our own message.
bool reportServerUnreachable(FilterPass&, const char*, const char*) {
  fputs(tr("Connection to server failed."), stderr);
  fputs("\n", stderr);
  return true;
}

}  // namespace

const FilterRule analyzeFilter[] = {
    {"^$", dropLine},
    {"^Assessing", dropLine},
    {"^\\.", dropLine},
    {"^Retrieved", dropLine},
    {"^Required", dropLine},
    {nullptr, printLine},
};

const FilterRule analyzeErrFilter[] = {
    {"StateMachine\\.start\\(\\): State machine failed\\.", reportServerUnreachable},
    {nullptr, printLineToStderr},
};

// download and update drop only lines made of dots alone.
const FilterRule downloadFilter[] = {
    {"^$", dropLine},
    {"^Assessing", dropLine},
    {"^\\.\\.*$", dropLine},
    {"^Retrieved", dropLine},
    {"^Downloading", dropLine},
    {nullptr, printLine},
};

ServiceOverrides serviceOverrideOptions(const Invocation& invocation) {
  ServiceOverrides overrides;
  for (const GivenOption& option : invocation.ownOptions) {
    if (option.letter != 'C') continue;
    const std::string_view assignment = option.value;
    const size_t equals = assignment.find('=');
    if (equals == std::string_view::npos) {
      overrides.push_back({std::string(assignment), std::nullopt});
    } else {
      overrides.push_back({std::string(assignment.substr(0, equals)), std::string(assignment.substr(equals + 1))});
    }
  }
  return overrides;
}

std::vector<std::string> serviceArguments(const ServiceRequest& request, const char* list) {
  std::vector<std::string> args;
  appendWord(&args, "fxwsvc");
  appendWord(&args, request.operation);
  if (request.extendedMetadata) appendWord(&args, "-@");
  if (list != nullptr) appendOption(&args, 'p', list);
  // Our -d is the service's -D: its -d selects the download operation.
  if (request.downloadDir != nullptr) appendOption(&args, 'D', request.downloadDir);
  if (request.overrides == nullptr) return args;
  for (const ServiceOverride& override : *request.overrides)
    appendOption(&args, 'C', override.value ? (override.name + "=" + *override.value).c_str() : override.name.c_str());
  return args;
}

namespace {

// The -C assignments as the service lays them over its settings.
ConfigOverrides serviceOverrides(const ServiceOverrides* options) {
  ConfigOverrides overrides;
  if (options == nullptr) return overrides;
  for (const ServiceOverride& option : *options)
    if (option.value) overrides.emplace_back(option.name, *option.value);
  return overrides;
}

// The directories the service resolves as mendor does; one the service
// cannot resolve is its own failure to report.
void requireServiceDirectories(const ServiceRequest& request, const Configuration& config) {
  const ConfigOverrides overrides = serviceOverrides(request.overrides);
  const char* downloads = request.downloadDir;
  if (downloads == nullptr && request.writesDownloads) downloads = config.find("fixwise.download.directory", overrides);
  if (downloads != nullptr) requireRootDirectory(downloads);
  if (!request.writesBackout) return;
  const char* backout = config.find("fixwise.backout.directory", overrides);
  if (backout != nullptr && backout[0] != '\0') requireRootDirectory(backout);
}

}  // namespace

int serviceExecute(const ServiceRequest& request, const Invocation& invocation) {
  // What the caller gave is judged before any root tool runs: update looks
  // for the service after its zone check, which runs one.
  if (!request.refusesLocalZones) requireExecutable(paths::kAnalysisService);
  requireToolOperandIds(invocation.updateIds);
  requireServiceDirectories(request, invocation.config);
  if (request.refusesLocalZones) {
    checkZoneCompatibility(invocation.config);
    requireExecutable(paths::kAnalysisService);
  }
  const std::string list = updateIdsCommaList(invocation.updateIds);
  const std::vector<std::string> args = serviceArguments(request, list.empty() ? nullptr : list.c_str());
  const int status = runOnlyTool({.path = paths::kAnalysisService,
                                  .words = args,
                                  .identity = Identity::privileged,
                                  .outTable = request.outTable,
                                  .errTable = request.errTable});
  recordEveryItemEnds(status);
  return toolResult(status);
}

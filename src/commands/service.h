// The update analysis service as run by analyze, download and update: the
// filter tables of its output and the one privileged run of each subcommand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/invocation.h"
#include "runtime/filter_pass.h"

extern const FilterRule analyzeFilter[];
extern const FilterRule analyzeErrFilter[];
// download and update alike.
extern const FilterRule downloadFilter[];

// One of the command's own -C options for the service: the parameter's name
// and its value. One written without "=" has no value; it is handed to the
// service as written, and changes none of the parameters this process reads.
struct ServiceOverride {
  std::string name;
  std::optional<std::string> value;
};
using ServiceOverrides = std::vector<ServiceOverride>;

// What one subcommand asks of the service.
struct ServiceRequest {
  const char* operation;           // the service flag: "-l", "-d" or "-i"
  bool extendedMetadata = false;   // analyze -@
  const char* downloadDir = nullptr;  // the last -d, or null
  const ServiceOverrides* overrides = nullptr;
  const FilterRule* outTable = nullptr;
  const FilterRule* errTable = nullptr;
  bool writesDownloads = false;       // the service writes into the download directory
  bool writesBackout = false;         // the installers it runs write backout data
  bool refusesLocalZones = false;     // update: checked once the command line is judged
};

// The command's own -C options, in command-line order: handed to the service,
// but not entered into our own parameters.
ServiceOverrides serviceOverrideOptions(const Invocation& invocation);

// The service's words for the request; list is the comma list of the
// selected updates, or null.
std::vector<std::string> serviceArguments(const ServiceRequest& request, const char* list);

// Checks that the service is installed (124), refuses an ID the service must
// not be given (126) and a download or backout directory that the service
// would use and that is not safe for root (runtime/trusted_dir.h: 126 or 1),
// runs the service once with the privileged identity and gives that identity
// up for good. Returns 0 or 1. Where local zones are refused, the zone check
// comes after the refusals and before the check of the service.
int serviceExecute(const ServiceRequest& request, const Invocation& invocation);

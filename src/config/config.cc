#include "config/config.h"

#include <ftw.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/properties.h"
#include "config/root_steps.h"
#include "runtime/identity.h"
#include "runtime/paths.h"
#include "runtime/util.h"

namespace {

constexpr ConfigFiles kSystemFiles = {paths::kConfigDefaultsRoot, paths::kConfigDefaultsName,
                                      paths::kPatchConf, paths::kSecretConf};
constexpr const char* kOperatingSystem = "Orvex";
constexpr int kWalkDescriptors = 20;
constexpr size_t kHostNameSize = 257;

std::unique_ptr<Properties> configProperties;  // only ".default" keys are looked up here
std::unique_ptr<Properties> userParameters;    // settings and -C overrides
const char* walkDefaultsName = nullptr;        // what configInitFunc loads

int configInitFunc(const char* path, const struct stat*, int type, struct FTW* position) {
  if (type != FTW_F || strcmp(path + position->base, walkDefaultsName) != 0) return 0;
  if (propertiesLoad(*configProperties, path) != 0) fatal_perror(kExitFailure, path);
  return 0;
}

// The settings table, made on demand for a configSet before configInit;
// configInit starts it afresh, as main calls it before any -C is seen.
Properties& settings() {
  if (!userParameters) userParameters = newProperties("patch.conf", 20);
  return *userParameters;
}

std::string hostName() {
  char name[kHostNameSize];
  if (gethostname(name, sizeof name) != 0) fatal_perror(kExitInternal, "gethostname");
  name[sizeof name - 1] = '\0';
  return name;
}

const char* lookup(const std::unique_ptr<Properties>& table, const std::string& key) {
  return table ? propertiesGet(*table, key.c_str()) : nullptr;
}

}  // namespace

void configInit() { configInitFrom(kSystemFiles); }

void configInitFrom(const ConfigFiles& files) {
  configProperties = newProperties("Config.properties", 300);
  walkDefaultsName = files.defaultsName;
  if (nftw(files.defaultsRoot, configInitFunc, kWalkDescriptors, 0) < 0)
    fatal_perror(kExitInternal, "nftw");

  userParameters = newProperties("patch.conf", 20);
  if (propertiesLoad(*userParameters, files.settings) != 0) fatal_perror(kExitFailure, files.settings);

  // Only a holder of the write authorization still has a way back to the
  // privileged identity, so only a writer ever sees the secrets.
  if (hasWayBackToPrivilege()) loadSecrets(*userParameters, files.secrets);
}

const char* configGet(const char* name) {
  const std::string parameter = name;
  const std::string os = kOperatingSystem;
  const std::string host = hostName();
  const char* value = lookup(userParameters, parameter + "@" + host);
  if (!value) value = lookup(userParameters, parameter + "/" + os);
  if (!value) value = lookup(configProperties, parameter + "/" + os + ".default");
  if (!value) value = lookup(userParameters, parameter);
  if (!value) value = lookup(configProperties, parameter + ".default");
  if (value) return value;
  // The catalogue text carries its own newline.
  fprintf(stderr, tr("Internal error:  attempt to retrieve undefined parameter %s\n"), name);
  endProcess(kExitFailure);
}

void configSet(const char* name, const char* value) { propertiesSet(settings(), name, value); }

int configGetBoolean(const char* name) { return strcasecmp(configGet(name), "true") == 0; }

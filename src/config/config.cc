#include "config/config.h"

#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "config/properties.h"
#include "config/root_steps.h"
#include "runtime/identity.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/secrets.h"

namespace {

constexpr ConfigFiles kSystemFiles = {paths::kConfigDefaultsRoot, paths::kConfigDefaultsName,
                                      paths::kPatchConf, paths::kSecretConf};
constexpr const char* kOperatingSystem = "Orvex";
constexpr size_t kHostNameSize = 257;

std::unique_ptr<Properties> configProperties;  // only ".default" keys are looked up here
std::unique_ptr<Properties> userParameters;    // settings and -C overrides
std::set<std::string, std::less<>> secretKeys;  // settings whose newest value came from secret.conf

// Loads every regular file called name at any depth below root, links
// followed and each directory walked once; an unreadable directory is passed
// over. A walk that cannot start or go on ends the process, with the message
// naming the walk as it always has.
void loadDefaultsBelow(const char* root, const char* name) {
  namespace fs = std::filesystem;
  const auto options = fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied;
  std::error_code error;
  std::set<std::pair<dev_t, ino_t>> walked;
  struct stat info;
  if (stat(root, &info) == 0) walked.insert({info.st_dev, info.st_ino});
  for (fs::recursive_directory_iterator entry(root, options, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string path = entry->path().string();
    if (stat(path.c_str(), &info) != 0) continue;  // a dangling link
    if (S_ISDIR(info.st_mode)) {
      if (!walked.insert({info.st_dev, info.st_ino}).second) entry.disable_recursion_pending();
    } else if (S_ISREG(info.st_mode) && entry->path().filename() == name) {
      if (propertiesLoad(*configProperties, path.c_str()) != 0) fatalPerror(kExitFailure, path.c_str());
    }
  }
  if (error) {
    errno = error.value();
    fatalPerror(kExitInternal, "nftw");
  }
}

// The settings table, made on demand for a configSet before configInit;
// configInit starts it afresh, as main calls it before any -C is seen.
Properties& settings() {
  if (!userParameters) userParameters = newProperties("patch.conf", 20);
  return *userParameters;
}

std::string hostName() {
  char name[kHostNameSize];
  if (gethostname(name, sizeof name) != 0) fatalPerror(kExitInternal, "gethostname");
  name[sizeof name - 1] = '\0';
  return name;
}

const char* lookup(const std::unique_ptr<Properties>& table, const std::string& key) {
  return table ? propertiesGet(*table, key.c_str()) : nullptr;
}

// The newest override of the key, else the settings' value.
const char* lookupSetting(const std::string& key, const ConfigOverrides& overrides, bool* secret) {
  for (auto o = overrides.rbegin(); o != overrides.rend(); ++o)
    if (o->first == key) return o->second.c_str();
  const char* value = lookup(userParameters, key);
  if (value != nullptr) *secret = secretKeys.contains(key);
  return value;
}

// The lookup chain; a value from secret.conf is recorded as secret.
const char* resolve(const char* name, const ConfigOverrides& overrides, bool record) {
  const std::string parameter = name;
  const std::string os = kOperatingSystem;
  const std::string host = hostName();
  bool secret = false;
  const char* value = lookupSetting(parameter + "@" + host, overrides, &secret);
  if (!value) value = lookupSetting(parameter + "/" + os, overrides, &secret);
  if (!value) value = lookup(configProperties, parameter + "/" + os + ".default");
  if (!value) value = lookupSetting(parameter, overrides, &secret);
  if (!value) value = lookup(configProperties, parameter + ".default");
  if (value && secret && record) secretRegister(value);
  return value;
}

// Read into a table of their own first, so that their keys are known.
void addSecrets(const char* path) {
  Properties secrets;
  loadSecrets(secrets, path);
  for (const auto& [key, values] : secrets.entries) {
    auto& kept = userParameters->entries[key];
    kept.insert(kept.end(), values.begin(), values.end());
    secretKeys.insert(key);
  }
}

}  // namespace

void configInit() { configInitFrom(kSystemFiles); }

void configInitFrom(const ConfigFiles& files) {
  configProperties = newProperties("Config.properties", 300);
  loadDefaultsBelow(files.defaultsRoot, files.defaultsName);

  userParameters = newProperties("patch.conf", 20);
  secretKeys.clear();
  if (propertiesLoad(*userParameters, files.settings) != 0) fatalPerror(kExitFailure, files.settings);

  // Only a holder of the write authorization still has a way back to the
  // privileged identity, so only a writer ever sees the secrets.
  if (hasWayBackToPrivilege()) addSecrets(files.secrets);
}

const char* configFind(const char* name, const ConfigOverrides& overrides) { return resolve(name, overrides, true); }

const char* configGet(const char* name) {
  if (const char* value = resolve(name, {}, true)) return value;
  // The catalogue text carries its own newline.
  fprintf(stderr, tr("Internal error:  attempt to retrieve undefined parameter %s\n"), name);
  endProcess(kExitFailure);
}

void configSet(const char* name, const char* value) {
  propertiesSet(settings(), name, value);
  secretKeys.erase(std::string(name));
}

// A switch is never shown, so its value is not recorded as secret.
bool configGetBoolean(const char* name) {
  const char* value = resolve(name, {}, false);
  return strcasecmp(value != nullptr ? value : configGet(name), "true") == 0;
}

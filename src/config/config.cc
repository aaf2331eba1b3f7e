#include "config/config.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/defaults_tree.h"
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

// A file the user's own look finds missing is missing for root too (a
// directory the user may not search answers otherwise), so it is not looked
// for again with the privileged identity.
bool mayExist(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 || errno != ENOENT;
}

std::string hostName() {
  char name[kHostNameSize];
  if (gethostname(name, sizeof name) != 0) fatalPerror(kExitInternal, "gethostname");
  name[sizeof name - 1] = '\0';
  return name;
}

}  // namespace

Configuration::Configuration()
    : defaults_(newProperties("Config.properties", 300)), settings_(newProperties("patch.conf", 20)) {}

Configuration::Configuration(const ConfigFiles& files) : Configuration() {
  loadDefaultsBelow(*defaults_, files.defaultsRoot, files.defaultsName);
  if (propertiesLoad(*settings_, files.settings) != 0) fatalPerror(kExitFailure, files.settings);
  // Only a holder of the write authorization still has a way back to the
  // privileged identity, so only a writer ever sees the secrets.
  if (hasWayBackToPrivilege() && mayExist(files.secrets)) addSecrets(files.secrets);
}

Configuration Configuration::fromSystemFiles() { return Configuration(kSystemFiles); }

// The newest override of the key, else the settings' value.
const char* Configuration::lookupSetting(const std::string& key, const ConfigOverrides& overrides,
                                         bool* secret) const {
  for (auto o = overrides.rbegin(); o != overrides.rend(); ++o)
    if (o->first == key) return o->second.c_str();
  const char* value = propertiesGet(*settings_, key.c_str());
  if (value != nullptr) *secret = isSecret(key);
  return value;
}

// The lookup chain; a value from secret.conf is recorded as secret.
const char* Configuration::resolve(const char* name, const ConfigOverrides& overrides, bool record) const {
  const std::string parameter = name;
  const std::string os = kOperatingSystem;
  const std::string host = hostName();
  bool secret = false;
  const char* value = lookupSetting(parameter + "@" + host, overrides, &secret);
  if (!value) value = lookupSetting(parameter + "/" + os, overrides, &secret);
  if (!value) value = propertiesGet(*defaults_, (parameter + "/" + os + ".default").c_str());
  if (!value) value = lookupSetting(parameter, overrides, &secret);
  if (!value) value = propertiesGet(*defaults_, (parameter + ".default").c_str());
  if (value && secret && record) secretRegister(value);
  return value;
}

// Read into a table of their own first, so that their keys are known.
void Configuration::addSecrets(const char* path) {
  Properties secrets;
  loadSecrets(secrets, path);
  for (const auto& [key, values] : secrets.entries) {
    auto& kept = settings_->entries[key];
    kept.insert(kept.end(), values.begin(), values.end());
    secretKeys_.insert(key);
  }
}

const char* Configuration::find(const char* name, const ConfigOverrides& overrides) const {
  return resolve(name, overrides, true);
}

const char* Configuration::get(const char* name) const {
  if (const char* value = resolve(name, {}, true)) return value;
  // The catalogue text carries its own newline.
  fprintf(stderr, tr("Internal error:  attempt to retrieve undefined parameter %s\n"), name);
  endProcess(kExitFailure);
}

void Configuration::set(const char* name, const char* value) {
  propertiesSet(*settings_, name, value);
  secretKeys_.erase(std::string(name));
}

// A switch is never shown, so its value is not recorded as secret.
bool Configuration::getBoolean(const char* name) const {
  const char* value = resolve(name, {}, false);
  return strcasecmp(value != nullptr ? value : get(name), "true") == 0;
}

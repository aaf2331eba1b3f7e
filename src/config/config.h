// Configuration parameters: defaults under /usr/lib/patch, the administrator's
// settings in /etc/patch, and -C overrides, resolved through host,
// operating-system and plain keys.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/properties.h"

// name=value assignments laid over the settings for one lookup, newest last.
using ConfigOverrides = std::vector<std::pair<std::string, std::string>>;

// The files a configuration is read from.
struct ConfigFiles {
  const char* defaultsRoot;  // every defaultsName at any depth below it
  const char* defaultsName;
  const char* settings;      // required
  const char* secrets;       // read with the privileged identity, optional
};

// The parameters of one run: read by the driver before the command line,
// changed by its -C options, then handed to the command with the rest of the
// invocation. A value handed out by get or find that came from the secrets
// file is recorded as secret (runtime/secrets.h); -C overrides are not secret.
class Configuration {
 public:
  Configuration();  // nothing defined
  // Reads the files; a broken one ends the process. Only a caller with a way
  // back to the privileged identity reads the secrets.
  explicit Configuration(const ConfigFiles& files);
  static Configuration fromSystemFiles();

  const char* get(const char* name) const;  // never null: undefined ends the process
  bool getBoolean(const char* name) const;
  // As get with the overrides laid over the settings (as the analysis
  // service sees its -C options); null when the parameter is undefined.
  const char* find(const char* name, const ConfigOverrides& overrides) const;
  void set(const char* name, const char* value);
  // Whether the newest value of the setting came from secret.conf.
  bool isSecret(std::string_view name) const { return secretKeys_.contains(name); }

 private:
  const char* lookupSetting(const std::string& key, const ConfigOverrides& overrides, bool* secret) const;
  const char* resolve(const char* name, const ConfigOverrides& overrides, bool record) const;
  void addSecrets(const char* path);

  std::unique_ptr<Properties> defaults_;  // only ".default" keys are looked up here
  std::unique_ptr<Properties> settings_;  // settings and -C overrides
  std::set<std::string, std::less<>> secretKeys_;  // settings whose newest value came from secret.conf
};

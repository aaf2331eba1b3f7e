#include "remote/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/config.h"
#include "runtime/messages.h"

namespace remote {

int wholeNumberFrom(std::string_view text, int most) {
  if (text.empty() || text.size() > 9) return 0;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= most ? number : 0;
}

namespace {

int checkedSetting(const char* name, const char* value, int most) {
  const int number = wholeNumberFrom(value, most);
  if (number == 0) {
    fprintf(stderr, tr("%s: \"%s\" is not a whole number from 1 to %d.\n"), name, value, most);
    exit(1);
  }
  return number;
}

}  // namespace

int parallelismFrom(const char* value) { return wholeNumberFrom(value, kMostParallel); }

LocalSettings localSettings() {
  const Configuration config = Configuration::fromSystemFiles();
  const char* timeout = config.find(kTimeoutParameter, {});
  return {checkedSetting(kParallelismParameter, config.get(kParallelismParameter), kMostParallel),
          timeout == nullptr ? 0 : checkedSetting(kTimeoutParameter, timeout, kMostSeconds)};
}

}  // namespace remote

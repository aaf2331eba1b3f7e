#include "remote/settings.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/config.h"

namespace remote {

int parallelismFrom(const char* value) {
  const std::string_view text = value;
  if (text.empty() || text.size() > 4) return 0;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= kMostParallel ? number : 0;
}

int localParallelism() {
  const Configuration config = Configuration::fromSystemFiles();
  const char* value = config.get(kParallelismParameter);
  const int number = parallelismFrom(value);
  if (number == 0) {
    fprintf(stderr, "%s: \"%s\" is not a whole number from 1 to %d.\n", kParallelismParameter, value, kMostParallel);
    exit(1);
  }
  return number;
}

}  // namespace remote

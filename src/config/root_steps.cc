#include "config/root_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include "runtime/identity.h"
#include "runtime/paths.h"

namespace {

template <typename Step>
void withPrivilege(Step step) {
  raisePrivilege();
  step();
  dropPrivilegeTemporarily();
}

}  // namespace

AuthDb readAuthorizationDatabase(const char* path) { return authdbLoad(path); }

void loadSecrets(Properties& settings, const char* path) {
  withPrivilege([&] { propertiesLoad(settings, path); });
}

void createReconfigureMarker() {
  withPrivilege([] {
    const int fd = creat(paths::kReconfigureMarker, 0);
    if (fd >= 0) close(fd);
  });
}

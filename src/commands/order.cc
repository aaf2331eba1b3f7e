// mendor order: prints the order in which a set of downloaded updates would
// be installed. Nothing is installed and everything runs as the user.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/download_directory.h"
#include "commands/update_order.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"

namespace {

constexpr size_t kShownMax = 16 * 1024;

}  // namespace

int orderExecute(const Invocation& invocation, int, char**) {
  const char* downloadDir = downloadDirectory(invocation);
  // Standard output is unbuffered and nothing else is written while the
  // order is reported: the lines go in large writes.
  std::string shown;
  shown.reserve(kShownMax + 1024);
  const auto write = [&shown] {
    fwrite(shown.data(), 1, shown.size(), stdout);
    shown.clear();
  };
  forEachUpdateInOrder(DownloadPaths(downloadDir, invocation.updateIds), [&](UpdateRecord* update) {
    appendEscapedForTerminal(&shown, sortedUpdateId(update));
    shown += '\n';
    if (shown.size() >= kShownMax) write();
  });
  write();
  return 0;
}

std::vector<const char*> orderUsage() {
  return {tr("mendor order\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n    -n system-name\n    -H host-name:port\n    -u user-name\n    -p user-password\n    -r role-name\n    -l role-password\n    --exclude system-list --parallel count --timeout seconds\n    --max-failed count --gather --failed file --results file\n"),
          tr("mendor order -L\n    -i patch-id ...\n    -x idlist=patch-list-file\n    -d patch-dir\n")};
}

// The refusal of hosts with local zones.
#include "commands/zone_check.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "runtime/identity.h"
#include "support/scratch_dir.h"
#include "support/system_limits.h"

namespace {

// Used inside regular expressions, hence the escaped full stop.
const char* const kZoneRefusal =
    "This operation is not supported by this application for systems with local zones\\.";

struct ZoneCheckCase {
  // Body of the script that plays enum_updates; an empty one makes a file without execute
  // permission instead.
  const char* tool;
  // Value of fixwise.internal.statustags: "true" puts the STATUS lines ahead of the plain message.
  const char* statusTags;
  int exitStatus;          // 0: the check returns
  const char* output;      // standard output and error of the check, in order
};

class ZoneCheck : public testing::TestWithParam<ZoneCheckCase> {};

TEST_P(ZoneCheck, RefusesHostsWithLocalZones) {
  ScratchDir dir;
  const std::string tool = *GetParam().tool != '\0' ? dir.script("enum_updates", GetParam().tool)
                                                      : dir.write("enum_updates", "", 0644);
  Configuration config;
  config.set("fixwise.internal.statustags", GetParam().statusTags);
  // Runs in the child of EXPECT_EXIT, so recording the identity and redirecting standard output
  // leave the test process as it was. That child must end with status 0 even where the check
  // returns, because EXPECT_EXIT fails for a statement that does not exit.
  auto check = [&tool, &config] {
    testsupport::runWhereRootToolsStart([&tool, &config] {
      recordPrivilegedIdentity();
      dup2(STDERR_FILENO, STDOUT_FILENO);  // one stream keeps the order of both
      checkZoneCompatibilityWith(config, tool.c_str());
    });
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(GetParam().exitStatus), GetParam().output);
}

// These strings stay at namespace scope because the cases keep pointers into them.
const std::string kTagged = std::string("^STATUS ANALYZE BEGIN\nSTATUS ANALYZE END ANALYZE\\.13 \"") +
                            kZoneRefusal + "\"\n" + kZoneRefusal + "\n$";
const std::string kUntagged = std::string("^") + kZoneRefusal + "\n$";
// substr(1) drops the "^" of kTagged, which could not match in the middle of the output.
const std::string kKilledTagged = std::string("^.*/enum_updates: ended by signal 9\n") + kTagged.substr(1);

// Status 1 lets the host through, while 2 and 5 both refuse it. The case with "$0 $*" checks the
// arguments: unless -z is the sole one, the bracket test fails, the script ends with 1 and the
// expected refusal does not come.
INSTANTIATE_TEST_SUITE_P(
    Hosts, ZoneCheck,
    testing::Values(ZoneCheckCase{"exit 1", "true", 0, "^$"},
                    ZoneCheckCase{"exit 1", "false", 0, "^$"},
                    ZoneCheckCase{"exit 2", "true", 127, kTagged.c_str()},
                    ZoneCheckCase{"exit 2", "false", 127, kUntagged.c_str()},
                    ZoneCheckCase{"exit 5", "false", 127, kUntagged.c_str()},
                    ZoneCheckCase{"[ \"$0 $*\" = \"$0 -z\" ] && exit 2", "false", 127, kUntagged.c_str()},
                    ZoneCheckCase{"exit 0", "false", 0, "^$"},
                    ZoneCheckCase{"", "false", 0, "^.*: Permission denied\n$"},
                    // A check ended by a signal cannot rule local zones out.
                    ZoneCheckCase{"kill -KILL $$", "true", 127, kKilledTagged.c_str()}));

}  // namespace

/*
 * Checks which user IDs, groups and permissions a process has left after authorization setup,
 * after switches between identities and after the final change to a single one. A case writes a
 * small database, and its child plays the start, runs the setup and the steps of interest, and
 * prints its state to standard error, where the pattern of EXPECT_EXIT reads it. The result of the
 * setup travels in a global to the permission checks. The setup has to come before any switch, as
 * the switches work on the identities it leaves.
 */
#include "config/auth.h"
#include "runtime/identity.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/case_name.h"
#include "support/scratch_dir.h"

// Each case runs in a child that starts the way a set-user-ID root program
// run by the case's user starts: real user ID the user's, effective and saved
// root. That takes root, which the tests have when they run on the build host.
namespace {

constexpr uid_t kNobody = 65534;       // has a password entry; primary group nogroup
constexpr uid_t kNoEntry = 54321;      // has none

// Filled by startAndSetUp in a case's child, so the test process keeps its default value and no
// case sees the grants of another.
HeldAuthorizations held;  // what the case's setup found

void requireRead() { requireAuthorization(held.read); }
void requireWrite() { requireAuthorization(held.write); }

// A refused check ends its process, so it runs in a fork of its own, and the caller can go on to
// report the next one. Status 0 is reached only when the check returned; a death by signal counts
// as refused.
bool passes(void (*check)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The refusal message would otherwise land in the output that the case's pattern has to match
    // in full.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    check();
    // _exit, so that the fork does not run exit handlers inherited from its parent.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Prints the identity state and what the checks let through.
void report(const char* when) {
  // All three IDs are needed: the saved one, which getuid() and geteuid() do not show, is what
  // allows or bars a return to root.
  uid_t r, e, s;
  getresuid(&r, &e, &s);
  fprintf(stderr, "%s: r=%d e=%d s=%d super=%d read=%d write=%d\n", when, static_cast<int>(r),
          static_cast<int>(e), static_cast<int>(s), hasWayBackToPrivilege(), passes(requireRead),
          passes(requireWrite));
}

void startAs(uid_t user) {
  // Status 99 sets a failed start apart from the 0 and 1 that the cases expect.
  if (setresuid(user, 0, 0) != 0) _exit(99);
}

void startAndSetUp(uid_t user, const std::string& database) {
  startAs(user);
  // The database is readable by its owner alone, so the setup must read it while the effective ID
  // is still root.
  held = setUpAuthorizationsFrom(database.c_str());
}

class Auth : public testing::Test {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "needs root to play a set-user-ID start";
  }
  std::string database(const std::string& text, mode_t mode = 0600) {
    return dir_.write("authorizations", text, mode);
  }
  ScratchDir dir_;
};

const std::string kRead = "tarvos.admin.mendkit.read: ";
const std::string kWrite = "tarvos.admin.mendkit.write: ";

struct SetupCase {
  const char* name;
  uid_t user;
  std::string database;
  // The text report() prints after "setup: ".
  std::string expected;  // after authSetup
};

class AuthSetup : public Auth, public testing::WithParamInterface<SetupCase> {};

TEST_P(AuthSetup, HoldsWhatTheDatabaseGrantsAndDrops) {
  const std::string path = database(GetParam().database);
  EXPECT_EXIT(
      {
        startAndSetUp(GetParam().user, path);
        report("setup");
        exit(0);
      },
      testing::ExitedWithCode(0), "^setup: " + GetParam().expected + "\n$");
}

// A read grant alone gives root up for good (s=65534, super=0), while a write grant keeps it as
// the saved ID (s=0, super=1). Writing does not imply reading: WriteOnly has read=0. A name after
// "@" is a group. A user without a password entry gets nothing, even when listed by number. The
// last two cases have the same IDs, 0/0/0, but super differs, so super does not follow from the
// saved ID alone.
INSTANTIATE_TEST_SUITE_P(
    Users, AuthSetup,
    testing::Values(
        SetupCase{"ReadOnly", kNobody, kRead + "nobody\n", "r=65534 e=65534 s=65534 super=0 read=1 write=0"},
        SetupCase{"WriteOnly", kNobody, kWrite + "nobody\n", "r=65534 e=65534 s=0 super=1 read=0 write=1"},
        SetupCase{"Both", kNobody, kRead + "daemon, nobody\n" + kWrite + "nobody\n",
                  "r=65534 e=65534 s=0 super=1 read=1 write=1"},
        SetupCase{"None", kNobody, kRead + "root\n" + kWrite + "root\n",
                  "r=65534 e=65534 s=65534 super=0 read=0 write=0"},
        SetupCase{"PrimaryGroup", kNobody, kWrite + "@nogroup\n", "r=65534 e=65534 s=0 super=1 read=0 write=1"},
        SetupCase{"NoPasswordEntry", kNoEntry, kRead + "nobody 54321 @nogroup\n" + kWrite + "54321\n",
                  "r=54321 e=54321 s=54321 super=0 read=0 write=0"},
        // Not installed set-user-ID: the drops change nothing.
        SetupCase{"RootGranted", 0, kRead + "root\n" + kWrite + "root\n", "r=0 e=0 s=0 super=1 read=1 write=1"},
        SetupCase{"RootNotGranted", 0, kRead + "nobody\n", "r=0 e=0 s=0 super=0 read=0 write=0"}),
    CaseName());

// The same text with mode 0600 would grant both; the mode alone voids it, and the user also loses
// the way back to root.
TEST_F(Auth, InsecureDatabaseGrantsNothing) {
  const std::string path = database(kRead + "nobody\n" + kWrite + "nobody\n", 0666);
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        report("setup");
        exit(0);
      },
      testing::ExitedWithCode(0),
      "^" + path + ": writable by group; no authorizations are granted\n" +
          "setup: r=65534 e=65534 s=65534 super=0 read=0 write=0\n$");
}

// The "^" right before "setup" rules out any warning about the missing file. The IDs stay 0
// because the real user, to whom the drop leads, is root already.
TEST_F(Auth, MissingDatabaseGrantsNothingSilently) {
  const std::string path = dir_.file("none");
  EXPECT_EXIT(
      {
        startAndSetUp(0, path);
        report("setup");
        exit(0);
      },
      testing::ExitedWithCode(0), "^setup: r=0 e=0 s=0 super=0 read=0 write=0\n$");
}

// Raising changes the effective ID alone, so r stays 65534. The temporary drop keeps s=0, which
// makes the second raise possible; the permanent one sets all three IDs. write=1 survives it,
// because the grant is a stored result and not a matter of identity. The last raise has to end the
// process, or exit(0) would fail the case.
TEST_F(Auth, WriterSwitchesBackAndForthUntilDroppedForGood) {
  const std::string path = database(kWrite + "nobody\n");
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        raisePrivilege();
        report("assumed");
        dropPrivilegeTemporarily();
        report("dropped");
        raisePrivilege();
        dropPrivilegeForGood();
        report("gone");
        raisePrivilege();
        exit(0);
      },
      testing::ExitedWithCode(1),
      "^assumed: r=65534 e=0 s=0 super=1 read=0 write=1\n"
      "dropped: r=65534 e=65534 s=0 super=1 read=0 write=1\n"
      "gone: r=65534 e=65534 s=65534 super=0 read=0 write=1\n"
      "setuid\\(saveduid\\): Operation not permitted\n$");
}

// The drop starts here with e=65534 and s=0. On Linux a setuid() made straight from that state
// changes the effective ID alone and would leave s=0, a way back.
TEST_F(Auth, PermanentDropFromTheTemporaryDropLeavesNoWayBack) {
  const std::string path = database(kWrite + "nobody\n");
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        dropPrivilegeForGood();
        report("gone");
        exit(0);
      },
      testing::ExitedWithCode(0), "^gone: r=65534 e=65534 s=65534 super=0 read=0 write=1\n$");
}

// A run out of the caller's reach: root as the real and saved identity, the
// user as the effective one, and the user still named as the caller; the
// permanent drop from there goes back to the user alone.
TEST_F(Auth, WriterTakesRootAsTheRealIdentityAndStillKnowsTheCaller) {
  // With r=0, getuid() no longer names the caller, so caller=65534 shows that invokingUid() does
  // not rest on it.
  const std::string path = database(kWrite + "nobody\n");
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        takePrivilegedRealIdentity();
        report("run");
        fprintf(stderr, "caller=%d\n", static_cast<int>(invokingUid()));
        dropPrivilegeForGood();
        report("gone");
        exit(0);
      },
      testing::ExitedWithCode(0),
      "^run: r=0 e=65534 s=0 super=1 read=0 write=1\ncaller=65534\n"
      "gone: r=65534 e=65534 s=65534 super=0 read=0 write=1\n$");
}

// The setup left a reader 65534 in all three IDs, and the kernel lets an unprivileged process
// choose only among the IDs it has.
TEST_F(Auth, ReaderNeverTakesRootAsTheRealIdentity) {
  const std::string path = database(kRead + "nobody\n");
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        takePrivilegedRealIdentity();
        exit(0);
      },
      testing::ExitedWithCode(1), "^setresuid\\(saveduid, getuid\\(\\), saveduid\\): Operation not permitted\n$");
}

TEST_F(Auth, ReaderNeverRegainsThePrivilegedIdentity) {
  const std::string path = database(kRead + "nobody\n");
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        raisePrivilege();
        exit(0);
      },
      testing::ExitedWithCode(1), "^setuid\\(saveduid\\): Operation not permitted\n$");
}

struct PermanentCase {
  const char* name;
  Identity identity;
  const char* expected;
};

class AuthPermanent : public Auth, public testing::WithParamInterface<PermanentCase> {};

// becomeOnly sets the real, effective and saved IDs alike, from a state that still has root saved:
// 0/0/0 for privileged, 65534 three times for user. It reports failure by returning false, which
// the case turns into status 1.
TEST_P(AuthPermanent, MakesTheGivenIdentityTheOnlyOne) {
  const std::string path = database(kWrite + "nobody\n");
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        if (!becomeOnly(GetParam().identity)) exit(1);
        report("exec");
        exit(0);
      },
      testing::ExitedWithCode(0), std::string("^exec: ") + GetParam().expected + "\n$");
}

INSTANTIATE_TEST_SUITE_P(States, AuthPermanent,
                         testing::Values(PermanentCase{"Privileged", Identity::privileged, "r=0 e=0 s=0 super=1 read=0 write=1"},
                                         PermanentCase{"User", Identity::user,
                                                       "r=65534 e=65534 s=65534 super=0 read=0 write=1"}),
                         CaseName());

// The group IDs and supplementary groups of the process, as one line.
std::string groupsLine() {
  // Written as real/effective/saved and the supplementary groups after a colon, for example
  // "65534/65534/65534: 65534".
  gid_t r, e, s;
  getresgid(&r, &e, &s);
  gid_t groups[64];
  // With more than 64 groups getgroups returns -1, and the loop then adds none.
  const int count = getgroups(64, groups);
  std::string line = std::to_string(r) + "/" + std::to_string(e) + "/" + std::to_string(s) + ":";
  for (int i = 0; i < count; ++i) line += " " + std::to_string(groups[i]);
  return line;
}

// A tool as root takes root's group and the groups a login of root gets; a
// tool as the user keeps the user's.
TEST_F(Auth, OnlyAPrivilegedChildTakesRootsGroups) {
  const std::string path = database(kWrite + "nobody\n");
  gid_t rootGroups[64];
  int count = 64;
  // count goes in as the room in the array and comes out as the number of groups; a negative
  // result means that the room was too small.
  ASSERT_GE(getgrouplist("root", 0, rootGroups, &count), 0);
  std::string roots = "0/0/0:";
  for (int i = 0; i < count; ++i) roots += " " + std::to_string(rootGroups[i]);
  for (const Identity identity : {Identity::privileged, Identity::user}) {
    // The child first takes the user's group everywhere, so that any group of root seen later must
    // come from becomeOnly. This comes before the setup because changing groups takes the root
    // identity that the setup drops. Statuses 2 and 3 tell the failing step.
    EXPECT_EXIT(
        {
          const gid_t own = kNobody;
          if (setgroups(1, &own) != 0 || setresgid(own, own, own) != 0) exit(2);
          startAndSetUp(kNobody, path);
          if (!becomeOnly(identity)) exit(3);
          fprintf(stderr, "%s\n", groupsLine().c_str());
          exit(0);
        },
        testing::ExitedWithCode(0),
        "^" + (identity == Identity::privileged ? roots : std::string("65534/65534/65534: 65534")) + "\n$");
  }
}

struct RefusalCase {
  const char* name;
  std::string database;
  void (*check)();
};

class AuthRefusal : public Auth, public testing::WithParamInterface<RefusalCase> {};

// The check has to end the process itself; if it returned, exit(0) would fail the case. "^" and
// "$" allow no output besides the message.
TEST_P(AuthRefusal, EndsWithTheMessage) {
  const std::string path = database(GetParam().database);
  EXPECT_EXIT(
      {
        startAndSetUp(kNobody, path);
        GetParam().check();
        exit(0);
      },
      testing::ExitedWithCode(1), "^You are not authorized for this operation.\n$");
}

// Each grant is tried against the other permission, so neither stands in for the other. The last
// case has a database that exists but is empty.
INSTANTIATE_TEST_SUITE_P(Checks, AuthRefusal,
                         testing::Values(RefusalCase{"WriterAsksRead", kWrite + "nobody\n", requireRead},
                                         RefusalCase{"ReaderAsksWrite", kRead + "nobody\n", requireWrite},
                                         RefusalCase{"NoneAsksRead", "", requireRead}),
                         CaseName());

}  // namespace

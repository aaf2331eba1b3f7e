#include "config/auth.h"
#include "runtime/identity.h"

#include <fcntl.h>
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

bool passes(void (*check)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    check();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Prints the identity state and what the checks let through.
void report(const char* when) {
  uid_t r, e, s;
  getresuid(&r, &e, &s);
  fprintf(stderr, "%s: r=%d e=%d s=%d super=%d read=%d write=%d\n", when, static_cast<int>(r),
          static_cast<int>(e), static_cast<int>(s), hasWayBackToPrivilege(), passes(requireReadAuthorization),
          passes(requireWriteAuthorization));
}

void startAs(uid_t user) {
  if (setresuid(user, 0, 0) != 0) _exit(99);
}

void startAndSetUp(uid_t user, const std::string& database) {
  startAs(user);
  setUpAuthorizationsFrom(database.c_str());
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

struct RefusalCase {
  const char* name;
  std::string database;
  void (*check)();
};

class AuthRefusal : public Auth, public testing::WithParamInterface<RefusalCase> {};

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

INSTANTIATE_TEST_SUITE_P(Checks, AuthRefusal,
                         testing::Values(RefusalCase{"WriterAsksRead", kWrite + "nobody\n", requireReadAuthorization},
                                         RefusalCase{"ReaderAsksWrite", kRead + "nobody\n", requireWriteAuthorization},
                                         RefusalCase{"NoneAsksRead", "", requireReadAuthorization}),
                         CaseName());

}  // namespace

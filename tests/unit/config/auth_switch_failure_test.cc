// An identity switch that the kernel refuses, or that returns success without
// changing anything, ends the process with status 1 and the system's error:
// the program never runs on with the privileged identity by accident.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "config/auth.h"
#include "runtime/child.h"
#include "runtime/identity.h"
#include "support/scratch_dir.h"

namespace {

constexpr uid_t kNobody = 65534;

// From here on every user-ID change of this process returns the given error
// number without effect; error 0 makes it report success without effect.
void refuseUidChanges(int error) {
  const unsigned result = SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setresuid, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setreuid, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setuid, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, result),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(98);
}

enum class Before { Started, Privileged, Dropped };

struct SwitchCase {
  const char* name;
  const char* granted;  // the authorization the user holds
  Before before;        // the identity state the switch starts from
  void (*attempt)(const char* database);
  const char* what;  // the prefix of the system's error
};

void setUp(const char* database) { setUpAuthorizationsFrom(database); }
void dropTemporarily(const char*) { dropPrivilegeTemporarily(); }
void dropPermanently(const char*) { dropPrivilegeForGood(); }
void startTool(const char*) { execTool({.path = "/bin/true", .words = {"true"}}); }

std::string switchCaseName(const testing::TestParamInfo<std::tuple<SwitchCase, int>>& testCase) {
  const auto& [step, error] = testCase.param;
  return std::string(step.name) + (error == 0 ? "Silently" : "Refused");
}

class AuthSwitchFailure : public testing::TestWithParam<std::tuple<SwitchCase, int>> {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "needs root to play a set-user-ID start";
  }
  ScratchDir dir_;
};

TEST_P(AuthSwitchFailure, EndsWithStatusOneAndTheSystemError) {
  const auto& [step, error] = GetParam();
  const std::string database = dir_.write("authorizations", std::string(step.granted) + ": nobody\n", 0600);
  EXPECT_EXIT(
      {
        if (setresuid(kNobody, 0, 0) != 0) _exit(99);
        if (step.before != Before::Started) setUpAuthorizationsFrom(database.c_str());
        if (step.before == Before::Privileged) raisePrivilege();
        refuseUidChanges(error);
        step.attempt(database.c_str());
        exit(0);
      },
      testing::ExitedWithCode(1), "^" + std::string(step.what) + ": Operation not permitted\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Switches, AuthSwitchFailure,
    testing::Combine(
        testing::Values(
            SwitchCase{"ReaderSetUp", kReadAuthorization, Before::Started, setUp, "setuid\\(getuid\\(\\)\\)"},
            SwitchCase{"WriterSetUp", kWriteAuthorization, Before::Started, setUp, "seteuid\\(getuid\\(\\)\\)"},
            SwitchCase{"DropTemporarily", kWriteAuthorization, Before::Privileged, dropTemporarily,
                       "seteuid\\(getuid\\(\\)\\)"},
            SwitchCase{"DropPermanently", kWriteAuthorization, Before::Dropped, dropPermanently,
                       "setuid\\(getuid\\(\\)\\)"},
            SwitchCase{"StartTool", kWriteAuthorization, Before::Dropped, startTool,
                       "setuid\\(geteuid\\(\\)\\)"}),
        // Refused outright, or "succeeded" without changing the identity.
        testing::Values(EPERM, 0)),
    switchCaseName);

}  // namespace

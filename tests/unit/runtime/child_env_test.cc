// What a child program inherits: a fixed environment when it starts with the
// privileged identity, the caller's own otherwise, and never a descriptor
// above standard error.
#include "runtime/child_env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/system_limits.h"
#include "support/scratch_dir.h"
#include "runtime/child.h"
#include "runtime/identity.h"

namespace {

constexpr uid_t kNobody = 65534;

struct EnvCase {
  std::vector<const char*> caller;
  std::vector<std::string> child;
};

class PrivilegedEnvironment : public testing::TestWithParam<EnvCase> {};

TEST_P(PrivilegedEnvironment, KeepsOnlyPlainLocaleTerminalAndZone) {
  std::vector<char*> caller;
  for (const char* entry : GetParam().caller) caller.push_back(const_cast<char*>(entry));
  caller.push_back(nullptr);
  const ChildEnvironment env = privilegedChildEnvironment(caller.data());
  EXPECT_EQ(env.entries, GetParam().child);
  ASSERT_EQ(env.pointers.size(), env.entries.size() + 1);
  EXPECT_EQ(env.pointers.back(), nullptr);
}

const char* const kFixedPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

INSTANTIATE_TEST_SUITE_P(
    Callers, PrivilegedEnvironment,
    testing::Values(
        EnvCase{{}, {kFixedPath}},
        EnvCase{{"PATH=/tmp/evil", "LD_PRELOAD=/tmp/x.so", "IFS=/", "HOME=/home/u", "SHELL=/bin/sh"},
                {kFixedPath}},
        EnvCase{{"TERM=xterm", "LANG=de_DE.UTF-8", "LC_ALL=C", "LC_MESSAGES=fr_FR", "TZ=Europe/Berlin"},
                {kFixedPath, "TERM=xterm", "LANG=de_DE.UTF-8", "LC_ALL=C", "LC_MESSAGES=fr_FR",
                 "TZ=Europe/Berlin"}},
        EnvCase{{"TERM=../../x", "LANG=/tmp/locale", "LC_CTYPE=a/b", "TZ=/etc/localtime",
                 "TZ=../../../tmp/zone", "TZ=UTC..x", "TZ=:/etc/shadow"},
                {kFixedPath}},
        EnvCase{{"TZ=:UTC", "LC_=x", "NOEQUALS", "TERMINAL=x", "XLANG=C"},
                {kFixedPath, "TZ=:UTC", "LC_=x"}}));

struct UmaskCase {
  mode_t caller;
  mode_t child;
};

class PrivilegedUmask : public testing::TestWithParam<UmaskCase> {};

// A laxer mask than 022 is tightened; a stricter one is kept as it is.
TEST_P(PrivilegedUmask, AddsWriteProtectionForGroupAndOthers) {
  const mode_t saved = umask(GetParam().caller);
  restrictPrivilegedUmask();
  const mode_t result = umask(saved);
  EXPECT_EQ(result, GetParam().child);
}

INSTANTIATE_TEST_SUITE_P(Callers, PrivilegedUmask,
                         testing::Values(UmaskCase{0, 022}, UmaskCase{002, 022}, UmaskCase{020, 022},
                                         UmaskCase{022, 022}, UmaskCase{027, 027}, UmaskCase{077, 077},
                                         UmaskCase{0777, 0777}));

TEST(CloseDescriptors, LeavesOnlyTheStandardThree) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int extra = open("/dev/null", O_RDONLY);
    dup2(extra, 40);
    closeDescriptorsAboveStderr();
    const bool stdOpen = fcntl(0, F_GETFD) >= 0 && fcntl(1, F_GETFD) >= 0 && fcntl(2, F_GETFD) >= 0;
    _exit(stdOpen && fcntl(extra, F_GETFD) < 0 && fcntl(40, F_GETFD) < 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
}

// A stand-in tool that records its environment and, listed from outside by
// another program, the descriptors the shell holds while running it.
constexpr const char* kProbe =
    "exec > \"$1\"\n"
    "/usr/bin/env\n"
    "echo --descriptors--\n"
    "/bin/ls -l /proc/$$/fd/";

// The descriptors above 2 in the probe's record, except the one on which the
// shell reads its own script.
std::vector<std::string> extraDescriptors(const std::string& record, const std::string& script) {
  std::vector<std::string> extra;
  const size_t listing = record.find("--descriptors--\n");
  if (listing == std::string::npos) return {"no listing"};
  size_t pos = listing;
  while ((pos = record.find(" -> ", pos)) != std::string::npos) {
    const size_t start = record.rfind(' ', pos - 1) + 1;
    const size_t end = record.find('\n', pos);
    const int fd = std::stoi(record.substr(start, pos - start));
    const std::string target = record.substr(pos + 4, end - pos - 4);
    if (fd > 2 && target != script) extra.push_back(std::to_string(fd) + " " + target);
    pos = end;
  }
  return extra;
}

class ChildInheritance : public testing::Test {
 protected:
  void SetUp() override {
    chmod(dir.path().c_str(), 0755);
    // -p: the shell keeps the identity it starts with, as a program started
    // as root would have it.
    probe = dir.write("probe", std::string("#!/bin/sh -p\n") + kProbe + "\n", 0755);
    record = dir.write("record", "", 0666);
  }

  // Runs the probe through the child runner with the identity from a child
  // process that starts as user nobody with the privileged identity saved, a
  // leaked descriptor and a caller environment of its own; returns what the
  // probe recorded.
  std::string runProbeAs(Identity identity) {
    const pid_t pid = fork();
    if (pid == 0) {
      testsupport::runWhereRootToolsStart([&] {
        if (setresuid(kNobody, 0, 0) != 0) _exit(90);
        recordPrivilegedIdentity();
        dropPrivilegeTemporarily();
        setenv("PATH", "/caller/bin", 1);
        setenv("MENDOR_PROBE", "caller", 1);
        setenv("TERM", "vt100", 1);
        setenv("TZ", "/etc/shadow", 1);
        if (dup2(open("/dev/null", O_RDONLY), 17) != 17) _exit(91);
        _exit(WEXITSTATUS(runTool({.path = probe.c_str(), .words = {"probe", record}, .identity = identity})));
      });
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
    return readFile(record);
  }

  static bool has(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }

  ScratchDir dir;
  std::string probe;
  std::string record;
};

TEST_F(ChildInheritance, PrivilegedChildGetsTheFixedEnvironment) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take a set-user-ID identity";
  const std::string seen = runProbeAs(Identity::privileged);
  EXPECT_TRUE(has(seen, kFixedPath)) << seen;
  EXPECT_TRUE(has(seen, "TERM=vt100")) << seen;
  EXPECT_EQ(seen.find("MENDOR_PROBE"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("TZ="), std::string::npos) << seen;
  EXPECT_EQ(extraDescriptors(seen, probe), std::vector<std::string>{}) << seen;
}

TEST_F(ChildInheritance, UserIdentityChildKeepsTheCallersEnvironment) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take a set-user-ID identity";
  const std::string seen = runProbeAs(Identity::user);
  EXPECT_TRUE(has(seen, "PATH=/caller/bin")) << seen;
  EXPECT_TRUE(has(seen, "MENDOR_PROBE=caller")) << seen;
  EXPECT_TRUE(has(seen, "TZ=/etc/shadow")) << seen;
  EXPECT_EQ(extraDescriptors(seen, probe), std::vector<std::string>{}) << seen;
}

}  // namespace

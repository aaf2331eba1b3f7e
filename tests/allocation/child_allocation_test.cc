// The tool process makes no allocation before its exec. This binary's
// allocator ends with status 99 any process but the one that armed the trap
// that allocates or frees while it is armed, whether it was forked or shares
// the memory of the armed one, until it executes another program: a tool run
// returns that status when the runner's child allocated.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "runtime/child.h"
#include "runtime/identity.h"
#include "support/system_limits.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr int kAllocatedAfterFork = 99;

volatile sig_atomic_t armed = 0;
volatile pid_t armedIn = 0;  // the process that armed the trap

void arm() {
  armedIn = getpid();
  armed = 1;
}

// getpid asks the system each time: a process sharing this one's memory has
// its own.
void trap() {
  if (armed == 0 || getpid() == armedIn) return;
  constexpr char kMessage[] = "allocation in a tool's process\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(kAllocatedAfterFork);
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  trap();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  trap();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  trap();
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  trap();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** block, size_t alignment, size_t size) {
  *block = memalign(alignment, size);
  return *block != nullptr ? 0 : ENOMEM;
}
void free(void* block) {
  trap();
  __libc_free(block);
}
}

namespace {

FilterRule kEveryLine[] = {{nullptr, printLine}};

class ChildAllocation : public testing::Test {
 protected:
  void SetUp() override {
    setToolRunsEchoed(true);
    arm();
  }
  void TearDown() override {
    armed = 0;
    setToolRunsEchoed(false);
  }
};

TEST_F(ChildAllocation, NoneWhenAToolRunsAsTheUser) {
  testing::internal::CaptureStdout();
  const int status =
      runTool({.path = "/bin/sh", .words = {"sh", "-c", "echo out"}, .outTable = kEveryLine});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "out\n");
  EXPECT_EQ(status, 0);
}

TEST_F(ChildAllocation, NoneWhenTheProgramCannotBeExecuted) {
  testing::internal::CaptureStderr();
  const int status = runTool({.path = "/nonexistent/tool", .words = {"tool"}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "/nonexistent/tool: tool\n/nonexistent/tool: No such file or directory\n");
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Groups, limits and the fixed environment are all made before the fork.
TEST_F(ChildAllocation, NoneWhenAToolRunsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take a set-user-ID identity";
  const pid_t pid = fork();
  if (pid == 0) {
    armed = 0;
    testsupport::runWhereRootToolsStart([] {
      recordPrivilegedIdentity();
      arm();
      const int status = runTool({.path = "/bin/true", .words = {"true"}, .identity = Identity::privileged});
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    });
  }
  armed = 0;
  EXPECT_EQ(testsupport::exitCodeOf(pid), 0);
}

}  // namespace

/*
 * Checks how the process ends on a fatal error: its exit status, its text on standard error and
 * the flush of standard output. The calls under test end the process, so runInChild or a gtest
 * death test runs them in a child, and the test looks at what that left behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "support/driver_state.h"
#include "runtime/fatal.h"

namespace {

using testsupport::runInChild;

// AddressSanitizer brings its own allocator, which ends the process itself
// when the heap is exhausted: this path is tested in the plain build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif

TEST(Allocation, FailedNewEndsWithTheSystemMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the sanitizer's allocator ends the process itself";
#endif
  // Half of SIZE_MAX is more than the address space can give, so the request has to fail, and
  // volatile hides the size from the compiler. operator new calls its handler again until memory
  // is found, so the handler itself must end the process.
  EXPECT_EXIT(
      {
        installAllocationFailureHandler();
        volatile size_t huge = SIZE_MAX / 2;
        void* block = ::operator new(huge);
        ::operator delete(block);
      },
      testing::ExitedWithCode(kExitInternal), "^Cannot allocate memory\n$");
}

TEST(Fatal, WithoutFormatPrintsNothing) {
  const auto result = runInChild([] { fatal(3, nullptr); });
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "");
}

TEST(Fatal, PrintsTheFormattedMessageAndANewlineWithoutPrefix) {
  const auto result = runInChild([] {
    fputs("buffered", stdout);  // a normal exit flushes standard output
    fatal(kExitSyntax, "Unknown subcommand %s.", "frob");
  });
  EXPECT_EQ(result.status, kExitSyntax);
  EXPECT_EQ(result.err, "Unknown subcommand frob.\n");
  EXPECT_EQ(result.out, "buffered");
}

TEST(Fatal, PerrorFormsNameTheSystemError) {
  const auto withText = runInChild([] {
    // fatalPerror takes its message from errno, so nothing may come between setting it and the
    // call.
    errno = ENOENT;
    fatalPerror(kExitFailure, "/etc/patch/patch.conf");
  });
  EXPECT_EQ(withText.status, kExitFailure);
  EXPECT_EQ(withText.err, "/etc/patch/patch.conf: No such file or directory\n");
  const auto alone = runInChild([] {
    errno = EACCES;
    fatalPerror(kExitSyntax, nullptr);
  });
  EXPECT_EQ(alone.status, kExitSyntax);
  EXPECT_EQ(alone.err, "Permission denied\n");
}

}  // namespace

/*
 * Checks how the allocation helpers and the fatal functions behave, above all how they end the
 * process: with which exit status and which text on standard error. Whatever ends the process runs
 * in a child. The allocation tests use EXPECT_EXIT for this, while the Fatal tests use runInChild,
 * which also captures standard output and compares the text exactly.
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
#include "runtime/util.h"

namespace {

using testsupport::runInChild;

struct StrndupCase {
  const char* text;
  int max;
  const char* copy;
};

// The limit counts bytes of text without the terminator, so abc with 2 gives ab, and a negative
// limit acts like 0.
class SafeStrndup : public testing::TestWithParam<StrndupCase> {};

TEST_P(SafeStrndup, CopiesAtMostMaxBytesAndTerminates) {
  char* copy = safeStrndup(GetParam().text, GetParam().max);
  EXPECT_STREQ(copy, GetParam().copy);
  free(copy);
}

INSTANTIATE_TEST_SUITE_P(Allocation, SafeStrndup,
                         testing::Values(StrndupCase{"abc", 2, "ab"}, StrndupCase{"abc", 3, "abc"},
                                         StrndupCase{"abc", 10, "abc"}, StrndupCase{"abc", 0, ""},
                                         StrndupCase{"abc", -5, ""}, StrndupCase{"", 4, ""}));

// C allows malloc(0) to return null; safeMalloc must not, so callers never see null for an empty
// block.
TEST(Allocation, StrdupCopiesAndMallocOfZeroGivesABlock) {
  char* copy = safeStrdup("text");
  EXPECT_STREQ(copy, "text");
  free(copy);
  void* block = safeMalloc(0);
  EXPECT_NE(block, nullptr);
  free(block);
}

// The size is a signed int, so -1 must be refused with the message of a real shortage.
TEST(Allocation, NegativeSizeFailsLikeAnExhaustedHeap) {
  EXPECT_EXIT(safeMalloc(-1), testing::ExitedWithCode(kExitInternal), "^Cannot allocate memory\n$");
}

// Limits the address space to 2^30 bytes, so a request for INT_MAX bytes, nearly 2^31, cannot
// succeed. The hard limit is lowered as well and would bind the rest of the process, so call this
// only in a child.
void mallocWithinOneGiB(int size) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 1UL << 30;
  setrlimit(RLIMIT_AS, &limit);
  safeMalloc(size);
}

// AddressSanitizer brings its own allocator, which ends the process itself
// when the heap is exhausted: these paths are tested in the plain build.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(UNDER_ADDRESS_SANITIZER)
// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper it
// would not leave the test.
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "the sanitizer's allocator ends the process itself"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER()
#endif

TEST(Allocation, ExhaustedHeapEndsWithTheSystemMessage) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  EXPECT_EXIT(mallocWithinOneGiB(INT_MAX), testing::ExitedWithCode(kExitInternal), "^Cannot allocate memory\n$");
}

// The handler is installed inside the child, so the test process keeps its own. The volatile size
// keeps the compiler from judging the huge request in advance.
TEST(Allocation, FailedNewEndsTheSameWay) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  EXPECT_EXIT(
      {
        installAllocationFailureHandler();
        volatile size_t huge = SIZE_MAX / 2;
        void* block = ::operator new(huge);
        ::operator delete(block);
      },
      testing::ExitedWithCode(kExitInternal), "^Cannot allocate memory\n$");
}

// A null format means a silent exit: not even the newline is printed.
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

// errno is set inside the child right before the call, so nothing in between can change it. A null
// text drops the colon along with the prefix.
TEST(Fatal, PerrorFormsNameTheSystemError) {
  const auto withText = runInChild([] {
    errno = ENOENT;
    fatal_perror(kExitFailure, "/etc/patch/patch.conf");
  });
  EXPECT_EQ(withText.status, kExitFailure);
  EXPECT_EQ(withText.err, "/etc/patch/patch.conf: No such file or directory\n");
  const auto alone = runInChild([] {
    errno = EACCES;
    fatal_perror(kExitSyntax, nullptr);
  });
  EXPECT_EQ(alone.status, kExitSyntax);
  EXPECT_EQ(alone.err, "Permission denied\n");
}

}  // namespace

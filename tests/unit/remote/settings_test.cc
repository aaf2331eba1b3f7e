// The bounds of mendkit.remote.parallelism: a whole number from 1 to 1024,
// written in decimal digits alone.
#include "remote/settings.h"

#include <gtest/gtest.h>

namespace {

// One input and the result it must give. The value is text rather than a number, so that the cases
// can hold signs, blanks and trailing letters.
struct ParallelismCase {
  const char* value;
  int parallelism;  // 0: refused
};

class Parallelism : public testing::TestWithParam<ParallelismCase> {};

TEST_P(Parallelism, IsAWholeNumberFromOneTo1024) {
  EXPECT_EQ(remote::parallelismFrom(GetParam().value), GetParam().parallelism) << '"' << GetParam().value << '"';
}

// The cases sit on both sides of each bound: 1 and 1024 pass, while 0 and 1025 give 0. 10240 has
// one digit more than the upper bound, and the empty string has none at all.
INSTANTIATE_TEST_SUITE_P(Bounds, Parallelism,
                         testing::Values(ParallelismCase{"1", 1}, ParallelismCase{"32", 32},
                                         ParallelismCase{"1023", 1023}, ParallelismCase{"1024", 1024},
                                         ParallelismCase{"0", 0}, ParallelismCase{"1025", 0},
                                         ParallelismCase{"9999", 0}, ParallelismCase{"10240", 0},
                                         ParallelismCase{"", 0}, ParallelismCase{"-1", 0}, ParallelismCase{"+8", 0},
                                         ParallelismCase{" 8", 0}, ParallelismCase{"8 ", 0},
                                         ParallelismCase{"8x", 0}));

}  // namespace

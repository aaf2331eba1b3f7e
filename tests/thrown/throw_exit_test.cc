// A throw in mendor ends the process where it is thrown, as its other
// failures do: this binary is linked as mendor is, with the C++ runtime built
// in and src/runtime/throw_exit.cc in place of the runtime's own entry points
// for a throw, so that the runtime's throws (std::vector::at, allocators)
// reach them too. Each throw is made in a child of the test (a death test).
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kInternal = 127;

// Keeps the compiler from seeing which index or size a call gets.
volatile size_t unknown = 3;

TEST(ThrowExit, MemoryThatRunsOutEndsWithTheSystemsMessage) {
  EXPECT_EXIT(throw std::bad_alloc(), testing::ExitedWithCode(kInternal), "^Cannot allocate memory\n$");
  EXPECT_EXIT(throw std::bad_array_new_length(), testing::ExitedWithCode(kInternal), "^Cannot allocate memory\n$");
  EXPECT_EXIT(static_cast<void>(std::allocator<int>().allocate(SIZE_MAX / 8 + unknown)),
              testing::ExitedWithCode(kInternal), "^Cannot allocate memory\n$");
}

TEST(ThrowExit, AnyOtherThrowEndsAsAnInternalErrorThatSaysWhat) {
  EXPECT_EXIT(throw std::out_of_range("index 7"), testing::ExitedWithCode(kInternal), "^Internal error:  index 7\n$");
  EXPECT_EXIT(std::vector<int>().at(unknown), testing::ExitedWithCode(kInternal),
              "^Internal error:  vector::_M_range_check: __n \\(which is 3\\) >= this->size\\(\\) \\(which is 0\\)\n$");
  EXPECT_EXIT(std::string(unknown, 'x').reserve(SIZE_MAX), testing::ExitedWithCode(kInternal),
              "^Internal error:  basic_string::_M_create\n$");
}

// The object thrown is built in place; one too large for it is refused, not
// written beyond it.
struct LargeThrown {
  char bytes[4096];
};

TEST(ThrowExit, AnObjectTooLargeEndsAsAnInternalError) {
  EXPECT_EXIT(throw LargeThrown{}, testing::ExitedWithCode(kInternal), "^Internal error:  exception\n$");
}

}  // namespace

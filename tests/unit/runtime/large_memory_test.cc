// Blocks of every size, and moves between small and large ones, keep their bytes.
#include "runtime/large_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// Fills blocks of 4096 bytes and of 3 MiB with a byte pattern, resizes them through large_memory
// and checks that the bytes common to both sizes survive. The caller keeps track of each size and
// passes it back to tryResize and release.
constexpr size_t kSmall = 4096;
constexpr size_t kLarge = size_t{3} << 20;

void fill(void* block, size_t bytes) {
  auto* data = static_cast<uint8_t*>(block);
  // holds() must use the same formula. It starts at 1, so a zeroed block fails at the first byte,
  // and since 7 is odd it runs through 256 different values before repeating.
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
}

bool holds(const void* block, size_t bytes) {
  const auto* data = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < bytes; ++i)
    if (data[i] != static_cast<uint8_t>(i * 7 + 1)) return false;
  return true;
}

struct ResizeCase {
  const char* name;
  size_t from;
  size_t to;
};

class LargeMemoryResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(LargeMemoryResize, KeepsTheBytesBoth) {
  const auto [name, from, to] = GetParam();
  void* block = large_memory::tryAllocate(from);
  ASSERT_NE(block, nullptr);
  fill(block, from);
  void* moved = large_memory::tryResize(block, from, to);
  ASSERT_NE(moved, nullptr);
  // Only the smaller size can be compared: 4096 bytes when going from large to small.
  EXPECT_TRUE(holds(moved, std::min(from, to)));
  fill(moved, to);  // all of the new block is usable
  large_memory::release(moved, to);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeMemoryResize,
                         testing::Values(ResizeCase{"SmallToSmall", kSmall, 2 * kSmall},
                                         ResizeCase{"SmallToLarge", kSmall, kLarge},
                                         ResizeCase{"LargeToLarger", kLarge, 2 * kLarge},
                                         ResizeCase{"LargeToSmall", kLarge, kSmall}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(LargeMemory, VectorOfLargeAllocatorGrowsThroughBothKinds) {
  LargeVector<uint32_t> numbers;
  // 3145728 / 4 * 2 = 1572864 numbers, 6 MiB in the end, so the growing vector passes through
  // sizes below and above kLarge.
  for (uint32_t n = 0; n < (kLarge / sizeof(uint32_t)) * 2; ++n) numbers.push_back(n);
  std::vector<uint32_t> expected(numbers.size());
  std::iota(expected.begin(), expected.end(), 0u);
  EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), expected.begin(), expected.end()));
}

TEST(LargeMemory, NothingToResizeIsAnAllocation) {
  void* block = large_memory::tryResize(nullptr, 0, kLarge);
  ASSERT_NE(block, nullptr);
  fill(block, kLarge);
  large_memory::release(block, kLarge);
}

}  // namespace

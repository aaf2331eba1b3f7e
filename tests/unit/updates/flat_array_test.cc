// The flat array keeps its values through growth by reallocation and moves.
#include "updates/flat_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Pair {
  uint32_t a;
  uint64_t b;
};

TEST(FlatArray, KeepsEveryValueThroughGrowth) {
  FlatArray<Pair> array;
  constexpr uint32_t kCount = 300000;  // past the size from which blocks are mapped on their own
  for (uint32_t n = 0; n < kCount; ++n) array.push_back({n, uint64_t{n} * 3});
  ASSERT_EQ(array.size(), kCount);
  for (uint32_t n = 0; n < kCount; ++n) ASSERT_TRUE(array[n].a == n && array[n].b == uint64_t{n} * 3) << n;
  EXPECT_EQ(array.back().a, kCount - 1);
}

TEST(FlatArray, ResizeKeepsWhatIsThereAndZeroesWhatIsNew) {
  FlatArray<uint32_t> array;
  for (uint32_t n = 1; n <= 5; ++n) array.push_back(n);
  array.resize(3);
  array.resize(100000);
  EXPECT_EQ(array[0], 1u);
  EXPECT_EQ(array[2], 3u);
  EXPECT_EQ(array[3], 0u);
  EXPECT_EQ(array[99999], 0u);
}

TEST(FlatArray, MovedArrayHandsOverItsValues) {
  FlatArray<uint32_t> from;
  from.push_back(7);
  const uint32_t* data = from.data();
  FlatArray<uint32_t> to(std::move(from));
  EXPECT_EQ(to.data(), data);
  EXPECT_EQ(to.size(), 1u);
  EXPECT_TRUE(from.empty());
  FlatArray<uint32_t> other;
  other = std::move(to);
  EXPECT_EQ(other.front(), 7u);
}

}  // namespace

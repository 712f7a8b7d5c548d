/*
 * Tests the shared RandomSource returned by GetRandom statistically. NextInt must stay within its
 * inclusive bounds and reach both ends, and NextDouble must stay in [0, 1) with a mean near one
 * half. No seed is set here, so the checks use loose thresholds instead of fixed values.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace tolvarine {
namespace {

struct RangeCase {
  int64_t min;
  int64_t max;
};

TEST(RandomTest, WholeNumbersCoverTheInclusiveRange) {
  // Small ranges: every value, both ends included, turns up in a few hundred
  // draws; anything outside the range is a fault.
  static const RangeCase kCases[] = {{0, 2}, {1, 5}, {2147483646, 2147483647}, {7, 7}};
  RandomSource& random = GetRandom();
  for (const RangeCase& c : kCases) {
    std::set<int64_t> seen;
    for (int i = 0; i < 400; ++i) {
      int64_t value = random.NextInt(c.min, c.max);
      ASSERT_GE(value, c.min) << c.min << ".." << c.max;
      ASSERT_LE(value, c.max) << c.min << ".." << c.max;
      seen.insert(value);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min + 1)) << c.min << ".." << c.max;
  }
}

TEST(RandomTest, WideRangeIsNotStuckAtOneEnd) {
  RandomSource& random = GetRandom();
  int64_t low = 2147483647;
  int64_t high = 1;
  for (int i = 0; i < 1000; ++i) {
    int64_t value = random.NextInt(1, 2147483647);
    ASSERT_GE(value, 1);
    ASSERT_LE(value, 2147483647);
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // A lowest value above 100 million in 1000 draws has odds of about 0.953^1000, near e^-48, so a
  // miss means bias, not bad luck. The same holds for the highest value.
  EXPECT_LT(low, 100000000);
  EXPECT_GT(high, 2047483647);
}

TEST(RandomTest, RealsInHalfOpenUnitRange) {
  RandomSource& random = GetRandom();
  double sum = 0;
  const int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) {
    double value = random.NextDouble();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
    sum += value;
  }
  // The mean of 20000 uniform draws has a standard deviation of about 0.002, so 0.02 allows ten
  // deviations.
  EXPECT_NEAR(sum / kDraws, 0.5, 0.02);
}

}  // namespace
}  // namespace tolvarine

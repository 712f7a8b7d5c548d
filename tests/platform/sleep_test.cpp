/*
 * Checks that the process's sleeper blocks for at least the duration asked, measured on the steady
 * clock.
 */
#include "platform/sleep.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tolvarine {
namespace {

TEST(SleepTest, BlocksForTheDuration) {
  auto start = std::chrono::steady_clock::now();
  GetSleeper().Sleep(std::chrono::milliseconds(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace tolvarine

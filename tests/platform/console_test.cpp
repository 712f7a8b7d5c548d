#include "platform/console.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

TEST(AnsiForegroundSequenceTest, MapsConsoleNumbers) {
  struct Case {
    int color;
    std::string_view sequence;
  };
  // Console bits: 1 blue, 2 green, 4 red, 8 bright.
  static const Case kCases[] = {
      {1, "\x1b[34m"},  {2, "\x1b[32m"},  {4, "\x1b[31m"},  {7, "\x1b[37m"},
      {10, "\x1b[92m"}, {11, "\x1b[96m"}, {12, "\x1b[91m"}, {14, "\x1b[93m"},
      {15, "\x1b[97m"}, {-1, ""},         {16, ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(AnsiForegroundSequence(c.color), c.sequence) << c.color;
}

}  // namespace
}  // namespace tolvarine

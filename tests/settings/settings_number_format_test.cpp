#include "settings/settings_number_format.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace tolvarine {
namespace {

struct FormatCase {
  double value;
  std::string two_decimals;
  std::string percentage;
};

// A product computed in floating point (value * 100, then rounded) gets the
// halves wrong: 0.015 * 100 gives exactly 1.5 although the double of 0.015
// lies below 0.015, and 0.125 must go to the even 12.
TEST(SettingsNumberFormatTest, RoundsTheExactValueHalfToEven) {
  static const FormatCase kCases[] = {
      {0.0, "0.00", "0 %"},      {-0.0, "-0.00", "-0 %"},
      {0.25, "0.25", "25 %"},    {1.0, "1.00", "100 %"},
      {0.125, "0.12", "12 %"},   {0.375, "0.38", "38 %"},
      {0.625, "0.62", "62 %"},   {0.875, "0.88", "88 %"},
      {0.015, "0.01", "1 %"},    {0.005, "0.01", "1 %"},
      {0.045, "0.04", "4 %"},    {0.995, "0.99", "99 %"},
      {0.999, "1.00", "100 %"},  {0.004, "0.00", "0 %"},
      {0.1, "0.10", "10 %"},     {2.5, "2.50", "250 %"},
      {-1.5, "-1.50", "-150 %"}, {1e20, "100000000000000000000.00", "10000000000000000000000 %"},
  };
  for (const FormatCase& c : kCases) {
    EXPECT_EQ(FormatTwoDecimals(c.value), c.two_decimals) << "value: " << c.value;
    EXPECT_EQ(FormatPercentage(c.value), c.percentage) << "value: " << c.value;
  }
}

TEST(SettingsNumberFormatTest, IgnoresTheRoundingMode) {
  std::fesetround(FE_UPWARD);
  std::string up = FormatPercentage(0.125);
  std::fesetround(FE_DOWNWARD);
  std::string down = FormatPercentage(0.005);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(up, "12 %");
  EXPECT_EQ(down, "1 %");
}

}  // namespace
}  // namespace tolvarine

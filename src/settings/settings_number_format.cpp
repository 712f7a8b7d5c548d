#include "settings/settings_number_format.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tolvarine {

std::string FormatTwoDecimals(double value) {
  // std::to_chars with a precision formats like printf("%.2f") in the "C"
  // locale; the standard library converts the exact binary value (no product
  // in floating point, no dependence on the rounding mode) and rounds an exact
  // half to the even digit. 0.125 is such a half, while the doubles nearest
  // 0.015 and 0.005 lie just below and just above their halves.
  int exponent = 0;
  std::frexp(value, &exponent);
  std::vector<char> buffer(static_cast<size_t>(exponent > 0 ? exponent : 0) + 16);
  std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                              std::chars_format::fixed, 2);
  return std::string(buffer.data(), result.ptr);
}

std::string FormatPercentage(double value) {
  // Rounding to hundredths and moving the point two places is the same as
  // rounding the exact value times 100 to a whole number.
  std::string fixed = FormatTwoDecimals(value);
  std::string percent;
  size_t i = 0;
  if (fixed[0] == '-') {
    percent.push_back('-');
    i = 1;
  }
  std::string digits;
  for (; i < fixed.size(); ++i) {
    if (fixed[i] != '.') digits.push_back(fixed[i]);
  }
  size_t first = digits.find_first_not_of('0');
  percent += first == std::string::npos ? "0" : digits.substr(first);
  return percent + " %";
}

}  // namespace tolvarine

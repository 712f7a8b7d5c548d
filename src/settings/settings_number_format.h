#ifndef TOLVARINE_SETTINGS_SETTINGS_NUMBER_FORMAT_H_
#define TOLVARINE_SETTINGS_SETTINGS_NUMBER_FORMAT_H_

// The two ways the failure probability is shown: as a whole percentage in the
// log and with two decimals in the default file. Both round the exact value of
// the double (an exact half to the even neighbour), whatever the machine's
// regional settings.

#include <string>

namespace tolvarine {

// "[-]I.FF": 0.125 gives "0.12", -0.0 gives "-0.00". For a finite value.
std::string FormatTwoDecimals(double value);

// The value in hundredths as a whole number, then " %": 0.25 gives "25 %",
// 0.125 gives "12 %", -0.0 gives "-0 %". For a finite value.
std::string FormatPercentage(double value);

}  // namespace tolvarine

#endif  // TOLVARINE_SETTINGS_SETTINGS_NUMBER_FORMAT_H_

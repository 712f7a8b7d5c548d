#ifndef TOLVARINE_DRIVER_USAGE_TEXT_H_
#define TOLVARINE_DRIVER_USAGE_TEXT_H_

#include <string_view>

namespace tolvarine {

// The usage text shown for a wrong argument count: 35 lines joined by a single
// line feed, without a line end of its own.
extern const std::string_view kUsageText;

}  // namespace tolvarine

#endif  // TOLVARINE_DRIVER_USAGE_TEXT_H_

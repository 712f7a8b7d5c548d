#ifndef TOLVARINE_REPORTING_CONSOLE_LOGGER_H_
#define TOLVARINE_REPORTING_CONSOLE_LOGGER_H_

// The one writer of timestamped, tagged log lines on standard output:
// "[HH:mm:ss] ", the tag and one blank in the tag's colour, the message, the
// line end. One process-wide lock keeps lines whole.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvarine {

namespace console_color {
inline constexpr int kGrey = 7;
inline constexpr int kBrightGreen = 10;
inline constexpr int kBrightCyan = 11;
inline constexpr int kBrightRed = 12;
inline constexpr int kBrightYellow = 14;
}  // namespace console_color

class ConsoleLogger {
 public:
  ConsoleLogger() = delete;

  // An absent or empty tag writes no tag and changes no colour.
  static void Write(std::optional<std::string_view> tag, std::string_view message, int color);
  // "[WARN]" in bright yellow.
  static void Warning(std::string_view message);
  // The tag "[current/total]" in bright cyan.
  static void Phase(int32_t current, int32_t total, std::string_view message);
};

}  // namespace tolvarine

#endif  // TOLVARINE_REPORTING_CONSOLE_LOGGER_H_

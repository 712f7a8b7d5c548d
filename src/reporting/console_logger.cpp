#include "reporting/console_logger.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"

namespace tolvarine {

namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::string FormatTime(const LocalTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

}  // namespace

void ConsoleLogger::Write(std::optional<std::string_view> tag, std::string_view message,
                          int color) {
  // Held from reading the clock to the line end, so time stamps of successive
  // lines never go backwards and lines from two threads never interleave.
  std::lock_guard<std::mutex> guard(LogLock());
  Console& console = GetConsole();
  console.Write(ConsoleStream::kOut, "[" + FormatTime(GetClock().Now()) + "] ");
  if (tag.has_value() && !tag->empty()) {
    console.SetForegroundColor(color);
    console.Write(ConsoleStream::kOut, std::string(*tag) + " ");
    console.ResetColor();
  }
  // Messages carry text from outside the program (arguments, allowed words,
  // failure messages quoting paths); none of the system's own messages holds a
  // control character, so showing every message through DisplayText keeps
  // each log line one line that cannot steer the terminal.
  console.Write(ConsoleStream::kOut, DisplayText(message) + std::string(kNewLine));
}

void ConsoleLogger::Warning(std::string_view message) {
  Write("[WARN]", message, console_color::kBrightYellow);
}

void ConsoleLogger::Phase(int32_t current, int32_t total, std::string_view message) {
  std::string tag = "[" + std::to_string(current) + "/" + std::to_string(total) + "]";
  Write(tag, message, console_color::kBrightCyan);
}

}  // namespace tolvarine

#ifndef TOLVARINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_
#define TOLVARINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"

namespace tolvarine::testing {

// Records what the system writes. Colour changes show in `out` as "{c<n>}"
// and "{reset}" when `show_colors` is set; otherwise they leave no trace, as
// on a stream that is not a terminal.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(bool show_colors = false);
  ~RecordingConsole() override;  // restores the process console

  void Write(ConsoleStream stream, std::string_view text) override;
  void SetForegroundColor(int color) override;
  void ResetColor() override;

  std::string out;
  std::string err;
  // Every write to standard output, in order, as a separate piece.
  std::vector<std::string> out_writes;

 private:
  bool show_colors_;
};

// A clock that shows a fixed time until changed; installed while it lives.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime time);
  ~FixedClock() override;
  LocalTime Now() override { return time; }
  LocalTime time;
};

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_

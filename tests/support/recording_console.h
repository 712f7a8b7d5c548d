#ifndef TOLVARINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_
#define TOLVARINE_TESTS_SUPPORT_RECORDING_CONSOLE_H_

#include <functional>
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

// A recording console whose standard output refuses the `fail_at`-th write
// (counting from 0) with ConsoleWriteError. With `later_too` it refuses every
// write after it as well, the way a full disk does; without, later writes are
// taken again, so that a caller that swallowed the failure would go on
// writing unnoticed.
class FailingConsole : public RecordingConsole {
 public:
  static constexpr char kFailure[] = "Could not write to standard output: No space left on device";

  FailingConsole(size_t fail_at, bool later_too) : fail_at_(fail_at), later_too_(later_too) {}
  void Write(ConsoleStream stream, std::string_view text) override;

 private:
  size_t fail_at_;
  bool later_too_;
  bool failed_ = false;
};

// Runs `action` once with a recording console to count its writes to standard
// output, then, for each of them, once with standard output refusing that
// write only and once refusing it and every later one, and expects each of
// these runs to end in the console's failure, passed on unchanged.
void ExpectConsoleFailurePassesOn(const std::function<void()>& action);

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

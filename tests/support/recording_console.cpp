/*
 * Doubles for the console and clock, each installed globally while it lives, plus a check that
 * console write failures are passed on. RecordingConsole captures both streams, FailingConsole
 * throws on chosen writes to standard output, and ExpectConsoleFailurePassesOn replays an action
 * with each possible failure point.
 */
#include "support/recording_console.h"

#include <gtest/gtest.h>

namespace tolvarine::testing {

RecordingConsole::RecordingConsole(bool show_colors) : show_colors_(show_colors) {
  SetConsole(this);
}

RecordingConsole::~RecordingConsole() { SetConsole(nullptr); }

void RecordingConsole::Write(ConsoleStream stream, std::string_view text) {
  if (stream == ConsoleStream::kErr) {
    err.append(text);
    return;
  }
  out.append(text);
  // Only writes to standard output are counted, and FailingConsole measures fail_at against this
  // count.
  out_writes.emplace_back(text);
}

void RecordingConsole::SetForegroundColor(int color) {
  // Colour markers go into out but not out_writes, so they do not shift the write count.
  if (show_colors_) out += "{c" + std::to_string(color) + "}";
}

void RecordingConsole::ResetColor() {
  if (show_colors_) out += "{reset}";
}

void FailingConsole::Write(ConsoleStream stream, std::string_view text) {
  // Before the first refusal only write number fail_at_ fails; after it, later_too_ decides for
  // each later write. A refused write is not recorded.
  if (stream == ConsoleStream::kOut && (failed_ ? later_too_ : out_writes.size() == fail_at_)) {
    failed_ = true;
    throw ConsoleWriteError(kFailure);
  }
  RecordingConsole::Write(stream, text);
}

void ExpectConsoleFailurePassesOn(const std::function<void()>& action) {
  size_t writes = 0;
  {
    // The counting console lives only in this block, so it is uninstalled before each failing
    // console installs itself.
    RecordingConsole counting;
    action();
    writes = counting.out_writes.size();
  }
  // An action that writes nothing has no failure points, so the check itself fails.
  ASSERT_GT(writes, 0u);
  // With 3 writes this makes 6 runs: fail_at 0 to 2, once refusing only that write and once
  // refusing it and every later one. The action must write the same way on each run.
  for (bool later_too : {false, true}) {
    for (size_t fail_at = 0; fail_at < writes; ++fail_at) {
      const std::string refused = "write " + std::to_string(fail_at) + " refused" +
                                  (later_too ? " and every later one" : " only");
      FailingConsole failing(fail_at, later_too);
      try {
        action();
        ADD_FAILURE() << "no failure with " << refused;
      } catch (const ConsoleWriteError& failure) {
        // The message must be FailingConsole::kFailure unchanged, so rewording the failure fails
        // here; an exception of another type is not caught and escapes.
        EXPECT_STREQ(failure.what(), FailingConsole::kFailure) << refused;
      }
    }
  }
}

FixedClock::FixedClock(LocalTime fixed) : time(fixed) { SetClock(this); }

FixedClock::~FixedClock() { SetClock(nullptr); }

}  // namespace tolvarine::testing

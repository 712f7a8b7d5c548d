#include "support/recording_console.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
  out_writes.emplace_back(text);
}

void RecordingConsole::SetForegroundColor(int color) {
  if (show_colors_) out += "{c" + std::to_string(color) + "}";
}

void RecordingConsole::ResetColor() {
  if (show_colors_) out += "{reset}";
}

void FailingConsole::Write(ConsoleStream stream, std::string_view text) {
  if (stream == ConsoleStream::kOut && out_writes.size() >= fail_from_) {
    throw std::runtime_error(kFailure);
  }
  RecordingConsole::Write(stream, text);
}

void ExpectConsoleFailurePassesOn(const std::function<void()>& action) {
  size_t writes = 0;
  {
    RecordingConsole counting;
    action();
    writes = counting.out_writes.size();
  }
  ASSERT_GT(writes, 0u);
  for (size_t fail_from = 0; fail_from < writes; ++fail_from) {
    FailingConsole failing(fail_from);
    try {
      action();
      ADD_FAILURE() << "no failure with writes failing from write " << fail_from;
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), FailingConsole::kFailure) << "failing from write " << fail_from;
    }
  }
}

FixedClock::FixedClock(LocalTime fixed) : time(fixed) { SetClock(this); }

FixedClock::~FixedClock() { SetClock(nullptr); }

}  // namespace tolvarine::testing

#include "support/recording_console.h"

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

FixedClock::FixedClock(LocalTime fixed) : time(fixed) { SetClock(this); }

FixedClock::~FixedClock() { SetClock(nullptr); }

}  // namespace tolvarine::testing

#ifndef TOLVARINE_PLATFORM_CONSOLE_H_
#define TOLVARINE_PLATFORM_CONSOLE_H_

// The console streams. Every write reaches its stream at once (no buffering),
// so a supervising process sees each line as it is written. A stream the
// process does not have, or whose reader has gone, takes writes without
// effect: writes never fail.

#include <string_view>

namespace tolvarine {

enum class ConsoleStream { kOut, kErr };

// The line end of every console line on this platform.
inline constexpr std::string_view kNewLine = "\n";

class Console {
 public:
  virtual ~Console() = default;
  // Writes UTF-8 text as it stands.
  virtual void Write(ConsoleStream stream, std::string_view text) = 0;
  // Sets the foreground colour of standard output, by the 16-colour console
  // numbering (1 blue, 2 green, 4 red, 8 bright). Does nothing when standard
  // output is not a terminal.
  virtual void SetForegroundColor(int color) = 0;
  // Restores the colours standard output had before the first change.
  virtual void ResetColor() = 0;
};

// The console the system writes to: the process's own unless a test has set
// another.
Console& GetConsole();

// Replaces the console (nullptr restores the real one). For tests.
void SetConsole(Console* console);

// Prepares the process's streams for the run: output is UTF-8 as written, and
// a reader that goes away no longer ends the process (SIGPIPE is ignored).
void PrepareConsole();

// The ANSI sequence for a 16-colour console number, or empty for an unknown one.
std::string_view AnsiForegroundSequence(int color);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_CONSOLE_H_

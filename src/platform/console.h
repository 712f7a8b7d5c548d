#ifndef TOLVARINE_PLATFORM_CONSOLE_H_
#define TOLVARINE_PLATFORM_CONSOLE_H_

// The console streams. Every write reaches its stream at once (no buffering),
// so a supervising process sees each line as it is written. A write that the
// stream refuses raises a ConsoleWriteError, except on a stream the process was
// started without and on a pipe whose reader has gone: those take writes
// without effect.

#include <memory>
#include <stdexcept>
#include <string_view>

namespace tolvarine {

enum class ConsoleStream { kOut, kErr };

// A write that a console stream refused. It ends the run wherever it happens:
// a guard that recovers from failures of its own work, such as the settings
// loader's over a bad file, lets it pass rather than report it as one of those.
class ConsoleWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The line end of every console line on this platform.
inline constexpr std::string_view kNewLine = "\n";

class Console {
 public:
  virtual ~Console() = default;
  // Writes UTF-8 text as it stands; throws ConsoleWriteError when the
  // stream refuses it.
  virtual void Write(ConsoleStream stream, std::string_view text) = 0;
  // Sets the foreground colour of standard output, by the 16-colour console
  // numbering (1 blue, 2 green, 4 red, 8 bright). Does nothing when standard
  // output is not a terminal.
  virtual void SetForegroundColor(int color) = 0;
  // Gives standard output back its default foreground colour; the background
  // stays as it was.
  virtual void ResetColor() = 0;
};

// The console the system writes to: the process's own unless a test has set
// another.
Console& GetConsole();

// Replaces the console (nullptr restores the real one). For tests.
void SetConsole(Console* console);

// Prepares the process's streams for the run (output is UTF-8 as written): a
// stream the process was started without is given /dev/null, or, where even
// that fails, is remembered as missing.
void PrepareConsole();

// A console over two open descriptors (not taken over: they stay open), with
// colour sequences when `colors` is set. The process's own console is the one
// over standard output and standard error. For tests.
std::unique_ptr<Console> MakeDescriptorConsole(int out_fd, int err_fd, bool colors);

// The ANSI sequence for a 16-colour console number, or empty for an unknown one.
std::string_view AnsiForegroundSequence(int color);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_CONSOLE_H_

#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tolvarine {

namespace {

constexpr std::string_view kAnsiReset = "\x1b[0m";

class ProcessConsole : public Console {
 public:
  // Colour support is decided once, from whether standard output is a terminal.
  ProcessConsole() : colors_(::isatty(STDOUT_FILENO) == 1) {}

  void Write(ConsoleStream stream, std::string_view text) override {
    int fd = stream == ConsoleStream::kOut ? STDOUT_FILENO : STDERR_FILENO;
    // Straight to the descriptor: nothing is held back in a buffer. Failures
    // (a closed stream, a reader that has gone) drop the rest of the text.
    while (!text.empty()) {
      ssize_t n = ::write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

  void SetForegroundColor(int color) override {
    if (colors_) Write(ConsoleStream::kOut, AnsiForegroundSequence(color));
  }

  void ResetColor() override {
    if (colors_) Write(ConsoleStream::kOut, kAnsiReset);
  }

 private:
  bool colors_;
};

Console* g_override = nullptr;

}  // namespace

std::string_view AnsiForegroundSequence(int color) {
  // Index: the console number. Console bits are 1 blue, 2 green, 4 red; ANSI
  // numbers its colours 1 red, 2 green, 4 blue, and 90-97 are the bright ones.
  static constexpr std::string_view kSequences[16] = {
      "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m",
      "\x1b[33m", "\x1b[37m", "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
      "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
  if (color < 0 || color > 15) return {};
  return kSequences[color];
}

Console& GetConsole() {
  static ProcessConsole process_console;
  return g_override != nullptr ? *g_override : process_console;
}

void SetConsole(Console* console) { g_override = console; }

void PrepareConsole() {
  // Writes go out as UTF-8 bytes already; the switch the console needs here
  // is that a closed pipe gives EPIPE instead of killing the process.
  ::signal(SIGPIPE, SIG_IGN);
  // A standard stream the process was started without is given /dev/null, so
  // that no file opened later takes its number and receives console text.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace tolvarine

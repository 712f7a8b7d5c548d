#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os_error.h"
#include "platform/system_calls.h"

namespace tolvarine {

namespace {

// Only the foreground goes back to its default: a background colour the
// terminal had stays.
constexpr std::string_view kAnsiResetForeground = "\x1b[39m";

class DescriptorConsole : public Console {
 public:
  DescriptorConsole(int out_fd, int err_fd, bool colors)
      : fds_{out_fd, err_fd}, colors_(colors) {}

  void Write(ConsoleStream stream, std::string_view text) override {
    size_t index = Index(stream);
    if (missing_[index]) return;
    // Straight to the descriptor: nothing is held back in a buffer.
    int error = WriteFully(fds_[index], text);
    // The reader has gone: nobody is left to see the rest.
    if (error == 0 || error == EPIPE) return;
    throw ConsoleWriteError(SystemErrorMessage(WriteFailure(stream), error));
  }

  void SetForegroundColor(int color) override {
    if (colors_) Write(ConsoleStream::kOut, AnsiForegroundSequence(color));
  }

  void ResetColor() override {
    if (colors_) Write(ConsoleStream::kOut, kAnsiResetForeground);
  }

  // From now on the stream takes writes without effect. Set before the run
  // writes anything.
  void MarkMissing(ConsoleStream stream) { missing_[Index(stream)] = true; }

 private:
  static size_t Index(ConsoleStream stream) { return stream == ConsoleStream::kOut ? 0 : 1; }

  static std::string_view WriteFailure(ConsoleStream stream) {
    return stream == ConsoleStream::kOut ? "Could not write to standard output"
                                         : "Could not write to standard error";
  }

  int fds_[2];
  bool missing_[2] = {false, false};
  bool colors_;
};

DescriptorConsole& ProcessConsole() {
  // Colour support is decided once, from whether standard output is a terminal.
  static DescriptorConsole console(STDOUT_FILENO, STDERR_FILENO,
                                   ::isatty(STDOUT_FILENO) == 1);
  return console;
}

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

Console& GetConsole() { return g_override != nullptr ? *g_override : ProcessConsole(); }

void SetConsole(Console* console) { g_override = console; }

std::unique_ptr<Console> MakeDescriptorConsole(int out_fd, int err_fd, bool colors) {
  return std::make_unique<DescriptorConsole>(out_fd, err_fd, colors);
}

void PrepareConsole() {
  // A standard stream the process was started without is given /dev/null, so
  // that no file opened later takes its number and receives console text.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDWR);
    bool in_place = opened == fd;
    if (opened >= 0 && !in_place) {
      in_place = ::dup2(opened, fd) == fd;
      ::close(opened);
    }
    // Without /dev/null the stream stays missing; its writes are dropped
    // rather than failing the run or reaching a file that takes its number.
    if (!in_place && fd != STDIN_FILENO) {
      ProcessConsole().MarkMissing(fd == STDOUT_FILENO ? ConsoleStream::kOut
                                                       : ConsoleStream::kErr);
    }
  }
}

}  // namespace tolvarine

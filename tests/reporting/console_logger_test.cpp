/*
 * Tests the line ConsoleLogger writes: a 24-hour time stamp in brackets, then the tag and a blank
 * when the tag is non-empty, then the message with controls escaped and malformed bytes replaced,
 * then a newline. Most tests read lines back from a RecordingConsole, whose out string shows
 * colour changes as {cN} and {reset} markers. One test goes through a descriptor console over a
 * pipe to see the real escape sequences. Each test sets a FixedClock so the stamp is known, and
 * the last writes from two threads to check that lines are not interleaved.
 */
#include "reporting/console_logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "support/recording_console.h"

namespace tolvarine {
namespace {

using testing::FixedClock;
using testing::RecordingConsole;

// One line to write. An empty or absent tag gets no colour markers and no blank, whatever the
// colour number.
struct WriteCase {
  std::optional<std::string_view> tag;
  std::string_view message;
  int color;
  std::string_view with_colors;
  std::string_view without_colors;
};

TEST(ConsoleLoggerTest, WriteLineFormat) {
  static const WriteCase kCases[] = {
      {"[INFO]", "Tolvarine starting", 7, "[14:03:27] {c7}[INFO] {reset}Tolvarine starting\n",
       "[14:03:27] [INFO] Tolvarine starting\n"},
      {"[OK]", "done", 10, "[14:03:27] {c10}[OK] {reset}done\n", "[14:03:27] [OK] done\n"},
      {"", "no tag", 12, "[14:03:27] no tag\n", "[14:03:27] no tag\n"},
      {std::nullopt, "absent tag", 12, "[14:03:27] absent tag\n", "[14:03:27] absent tag\n"},
      {"[ERROR]", "", 12, "[14:03:27] {c12}[ERROR] {reset}\n", "[14:03:27] [ERROR] \n"},
      {"[INFO]", "caf\xC3\xA9 \xE2\x80\x94", 7, "[14:03:27] {c7}[INFO] {reset}caf\xC3\xA9 \xE2\x80\x94\n",
       "[14:03:27] [INFO] caf\xC3\xA9 \xE2\x80\x94\n"},
      // A message quoting outside text stays one line that cannot steer the
      // terminal.
      {"[INFO]", "in\n#STEP:6/6\n\x1b[2J\xFF", 7,
       "[14:03:27] {c7}[INFO] {reset}in\\x0A#STEP:6/6\\x0A\\x1B[2J\xEF\xBF\xBD\n",
       "[14:03:27] [INFO] in\\x0A#STEP:6/6\\x0A\\x1B[2J\xEF\xBF\xBD\n"},
  };
  // Every case stamps 14:03:27, so the expected strings can carry a fixed time.
  FixedClock clock({14, 3, 27});
  for (const WriteCase& c : kCases) {
    {
      // A fresh console for each block keeps each expected output to the one line written here.
      RecordingConsole console(/*show_colors=*/true);
      ConsoleLogger::Write(c.tag, c.message, c.color);
      EXPECT_EQ(console.out, c.with_colors) << c.message;
      // Even the error tag goes to out, so err stays empty for every case.
      EXPECT_EQ(console.err, "");
    }
    {
      RecordingConsole console(/*show_colors=*/false);
      ConsoleLogger::Write(c.tag, c.message, c.color);
      EXPECT_EQ(console.out, c.without_colors) << c.message;
    }
  }
}

TEST(ConsoleLoggerTest, WarningAndPhaseTags) {
  FixedClock clock({0, 0, 5});
  RecordingConsole console(/*show_colors=*/true);
  ConsoleLogger::Warning("careful");
  // Phase tags are built from the two numbers as given, without range checks: 0/0 and -1/6 come
  // out unchanged, all in colour 11.
  ConsoleLogger::Phase(3, 6, "[3/6] Running ...");
  ConsoleLogger::Phase(0, 0, "zero");
  ConsoleLogger::Phase(-1, 6, "negative");
  EXPECT_EQ(console.out,
            "[00:00:05] {c14}[WARN] {reset}careful\n"
            "[00:00:05] {c11}[3/6] {reset}[3/6] Running ...\n"
            "[00:00:05] {c11}[0/0] {reset}zero\n"
            "[00:00:05] {c11}[-1/6] {reset}negative\n");
}

TEST(ConsoleLoggerTest, TimeStampIsTwentyFourHourWithLeadingZeros) {
  FixedClock clock({23, 9, 0});
  RecordingConsole console;
  ConsoleLogger::Write("[INFO]", "late", 7);
  // Moving the clock between writes shows that each line reads the time when it is written.
  clock.time = {0, 0, 1};
  ConsoleLogger::Write("[INFO]", "after midnight", 7);
  EXPECT_EQ(console.out, "[23:09:00] [INFO] late\n[00:00:01] [INFO] after midnight\n");
}

// Through the process's kind of console with colours on: only the tag and its
// blank are coloured, and the reset gives back the default foreground alone
// (ESC[39m), so a background colour the terminal had stays.
TEST(ConsoleLoggerTest, ColourSequencesOnATerminal) {
  // The console writes both its streams to the pipe's write end, so the raw bytes can be read
  // back.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    std::unique_ptr<Console> terminal = MakeDescriptorConsole(fds[1], fds[1], /*colors=*/true);
    SetConsole(terminal.get());
    FixedClock clock({9, 5, 7});
    ConsoleLogger::Write("[INFO]", "grey", 7);
    ConsoleLogger::Warning("yellow");
    ConsoleLogger::Write("", "untagged", 12);
    // Unset before the block ends and terminal is destroyed, so the global console no longer
    // points at it.
    SetConsole(nullptr);
  }
  ::close(fds[1]);
  std::string written;
  char buffer[4096];
  // The loop stops at end of file, which comes only after the write end is closed above.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    written.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // In this console colour 7 becomes ESC[37m and the warning's colour 14 becomes ESC[93m.
  EXPECT_EQ(written,
            "[09:05:07] \x1b[37m[INFO] \x1b[39mgrey\n"
            "[09:05:07] \x1b[93m[WARN] \x1b[39myellow\n"
            "[09:05:07] untagged\n");
}

// The pieces of a line are separate writes; the lock must keep them together.
TEST(ConsoleLoggerTest, ConcurrentLinesStayWhole) {
  FixedClock clock({12, 0, 0});
  RecordingConsole console;
  constexpr int kLinesPerThread = 200;
  auto log = [](std::string tag) {
    for (int i = 0; i < kLinesPerThread; ++i) ConsoleLogger::Write(tag, "message", 7);
  };
  // Both threads log at once; each line must come out whole as one of the two forms.
  std::thread a(log, "[A]");
  std::thread b(log, "[B]");
  a.join();
  b.join();
  size_t start = 0;
  int lines = 0;
  // Splits the output at newlines; a trailing piece without a newline fails the assertion.
  while (start < console.out.size()) {
    size_t end = console.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = console.out.substr(start, end - start);
    EXPECT_TRUE(line == "[12:00:00] [A] message" || line == "[12:00:00] [B] message") << line;
    ++lines;
    start = end + 1;
  }
  // Two threads of 200 lines each give 400 lines, so no line was lost or split.
  EXPECT_EQ(lines, 2 * kLinesPerThread);
}

}  // namespace
}  // namespace tolvarine

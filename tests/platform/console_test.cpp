#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

TEST(AnsiForegroundSequenceTest, MapsConsoleNumbers) {
  struct Case {
    int color;
    std::string_view sequence;
  };
  // Console bits: 1 blue, 2 green, 4 red, 8 bright.
  static const Case kCases[] = {
      {1, "\x1b[34m"},  {2, "\x1b[32m"},  {4, "\x1b[31m"},  {7, "\x1b[37m"},
      {10, "\x1b[92m"}, {11, "\x1b[96m"}, {12, "\x1b[91m"}, {14, "\x1b[93m"},
      {15, "\x1b[97m"}, {-1, ""},         {16, ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(AnsiForegroundSequence(c.color), c.sequence) << c.color;
}

// A stream that refuses a write passes the failure on, named by stream and
// reason; only a reader that has gone takes writes without effect.
TEST(DescriptorConsoleTest, RefusedWritesPassOn) {
  struct Case {
    std::string name;
    std::function<int(const testing::ScratchDir&)> open;  // gives the descriptor
    ConsoleStream stream;
    std::string failure;  // empty: the write succeeds without effect
  };
  // A write to a pipe without a reader must give EPIPE, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  const Case kCases[] = {
      {"full device", [](const auto&) { return ::open("/dev/full", O_WRONLY); },
       ConsoleStream::kOut, "Could not write to standard output: No space left on device"},
      {"file opened read-only",
       [](const testing::ScratchDir& dir) {
         testing::WriteFileBytes(dir.File("ro.txt"), "old");
         return ::open(dir.File("ro.txt").c_str(), O_RDONLY);
       },
       ConsoleStream::kErr, "Could not write to standard error: Bad file descriptor"},
      {"pipe whose reader has gone",
       [](const auto&) {
         int fds[2];
         if (::pipe(fds) != 0) return -1;
         ::close(fds[0]);
         return fds[1];
       },
       ConsoleStream::kOut, ""},
  };
  for (const Case& c : kCases) {
    testing::ScratchDir dir;
    int fd = c.open(dir);
    ASSERT_GE(fd, 0) << c.name;
    std::unique_ptr<Console> console = MakeDescriptorConsole(fd, fd, /*colors=*/false);
    if (c.failure.empty()) {
      EXPECT_NO_THROW(console->Write(c.stream, "line\n")) << c.name;
    } else {
      try {
        console->Write(c.stream, "line\n");
        ADD_FAILURE() << c.name << ": the write did not fail";
      } catch (const std::runtime_error& failure) {
        EXPECT_EQ(failure.what(), c.failure) << c.name;
      }
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace tolvarine

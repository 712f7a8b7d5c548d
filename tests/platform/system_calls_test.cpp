#include "platform/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tolvarine {
namespace {

// A stand-in for write(2) that answers each call from a script: a positive
// number takes that many bytes, 0 takes none, a negative number fails with
// that errno.
struct ScriptedWrites {
  static inline std::vector<int> script;
  static inline size_t next = 0;
  static inline std::string taken;

  static ssize_t Write(int, const void* bytes, size_t size) {
    if (next >= script.size()) {
      ADD_FAILURE() << "more writes than the script holds";
      errno = EBADF;
      return -1;
    }
    int answer = script[next++];
    if (answer < 0) {
      errno = -answer;
      return -1;
    }
    size_t n = std::min(size, static_cast<size_t>(answer));
    taken.append(static_cast<const char*>(bytes), n);
    return static_cast<ssize_t>(n);
  }
};

TEST(WriteFullyTest, RetriesInterruptionsAndEndsOnEveryFailure) {
  struct Case {
    std::string name;
    std::vector<int> script;
    int result;
    std::string taken;
  };
  const Case kCases[] = {
      {"in pieces", {3, 2, 5}, 0, "0123456789"},
      {"interrupted, then whole", {-EINTR, -EINTR, 10}, 0, "0123456789"},
      {"no room left", {4, -ENOSPC}, ENOSPC, "0123"},
      // Tried again, a write that takes nothing would loop for ever.
      {"takes nothing", {4, 0}, EIO, "0123"},
  };
  for (const Case& c : kCases) {
    ScriptedWrites::script = c.script;
    ScriptedWrites::next = 0;
    ScriptedWrites::taken.clear();
    EXPECT_EQ(WriteFully(-1, "0123456789", &ScriptedWrites::Write), c.result) << c.name;
    EXPECT_EQ(ScriptedWrites::taken, c.taken) << c.name;
    EXPECT_EQ(ScriptedWrites::next, c.script.size()) << c.name;
  }
}

// A non-blocking pipe that is full is waited on until its reader catches up,
// and keeps the flags its owner gave it.
TEST(WriteFullyTest, WaitsForABusyNonBlockingDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  const std::string bytes(300000, 'x');
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<size_t>(n));
      if (n == 0) break;
      if (n < 0 && errno != EAGAIN) break;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(WriteFully(fds[1], bytes), 0);
  EXPECT_NE(::fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_EQ(received, bytes);
}

}  // namespace
}  // namespace tolvarine

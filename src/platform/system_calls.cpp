#include "platform/system_calls.h"

#include <fcntl.h>
#include <poll.h>

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <vector>

#include "platform/system_call_table.h"

namespace tolvarine {

namespace {

// How long the system gives a lease holder before it breaks the lease itself,
// and a second more for the break to take effect.
std::chrono::seconds LeaseWaitLimit() {
  constexpr int kSystemDefault = 45;
  int seconds = kSystemDefault;
  int fd = ::open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[32];
    ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    int value = 0;
    if (n > 0 && std::from_chars(text, text + n, value).ec == std::errc() && value >= 0) {
      seconds = value;
    }
  }
  return std::chrono::seconds(seconds + 1);
}

}  // namespace

int OpenAt(int folder, const char* name, int flags, mode_t mode) {
  for (;;) {
    int fd = SystemCalls().openat(folder, name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int OpenAtWaitingOutLease(int folder, const char* name, int flags, mode_t mode) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline{};
  for (bool waiting = false;; waiting = true) {
    int fd = OpenAt(folder, name, flags, mode);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
    struct stat info {};
    if (::fstatat(folder, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) {
      errno = EWOULDBLOCK;
      return -1;
    }
    if (!waiting) deadline = Clock::now() + LeaseWaitLimit();
    if (Clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return -1;
    }
    const struct timespec pause = {0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

int ReadLinkAt(int folder, const char* name, std::string* link) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlinkat(folder, name, buffer.data(), buffer.size());
    if (n < 0) return errno;
    // A text that fills the buffer may have been cut short.
    if (static_cast<size_t>(n) < buffer.size()) {
      link->assign(buffer.data(), static_cast<size_t>(n));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

int WriteFully(int fd, std::string_view bytes, WriteFunction write) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // A stream that is busy is waited on: the reader takes its time, and the
    // descriptor's flags belong to whoever handed it over.
    struct pollfd ready = {fd, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
  }
  return 0;
}

int CloseDescriptor(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace tolvarine

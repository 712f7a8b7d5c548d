#include "platform/system_calls.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <vector>

namespace tolvarine {

int OpenAt(int folder, const char* name, int flags, mode_t mode) {
  for (;;) {
    int fd = ::openat(folder, name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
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

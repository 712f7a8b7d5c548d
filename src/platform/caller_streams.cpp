#include "platform/caller_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/file_identity.h"

namespace tolvarine {

namespace {

struct CallerStream {
  int fd;
  FileIdentity identity;  // what the descriptor was when the run began
};

// Descriptor numbers above this are not looked at: a caller hands a few
// streams, and looking costs time at every start.
constexpr int kHighestLookedAt = 65535;

bool g_remembered = false;
std::vector<CallerStream> g_streams;

bool IsOpenForWriting(int fd, FileIdentity* identity) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  *identity = IdentityOf(info);
  return true;
}

// One poll over a block of numbers tells which are open descriptors, where
// a call per number would cost thousands of calls.
std::vector<int> OpenDescriptors() {
  struct rlimit limit {};
  int highest = kHighestLookedAt;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kHighestLookedAt + 1)) - 1;
  }
  constexpr int kBlock = 1024;
  std::vector<int> open;
  std::vector<struct pollfd> block;
  for (int first = 0; first <= highest; first += kBlock) {
    block.clear();
    for (int fd = first; fd <= highest && fd < first + kBlock; ++fd) block.push_back({fd, 0, 0});
    if (::poll(block.data(), block.size(), 0) < 0) continue;
    for (const struct pollfd& entry : block) {
      if ((entry.revents & POLLNVAL) == 0) open.push_back(entry.fd);
    }
  }
  return open;
}

}  // namespace

void RememberCallerStreams() {
  g_streams.clear();
  for (int fd : OpenDescriptors()) {
    FileIdentity identity;
    if (IsOpenForWriting(fd, &identity)) g_streams.push_back({fd, identity});
  }
  g_remembered = true;
}

int CallerStreamOf(const struct stat& info) {
  const FileIdentity wanted = IdentityOf(info);
  auto matches = [&wanted](int fd) {
    FileIdentity now;
    return IsOpenForWriting(fd, &now) && now == wanted;
  };
  if (!g_remembered) {
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (matches(fd)) return fd;
    }
    return -1;
  }
  // A descriptor closed and opened again for another file since the start
  // is no longer the caller's.
  for (const CallerStream& stream : g_streams) {
    if (stream.identity == wanted && matches(stream.fd)) return stream.fd;
  }
  return -1;
}

}  // namespace tolvarine

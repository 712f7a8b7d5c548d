#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "platform/file_identity.h"

namespace tolvarine {

namespace {

constexpr int kStreams[] = {STDOUT_FILENO, STDERR_FILENO};

bool g_remembered = false;
// What each stream was when remembered; nothing for a stream that was
// missing or not open for writing, whose number a file opened later by the
// run may take.
std::optional<FileIdentity> g_streams[2];

std::optional<FileIdentity> WritableFileOf(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

}  // namespace

void RememberStandardStreams() {
  for (int i = 0; i < 2; ++i) g_streams[i] = WritableFileOf(kStreams[i]);
  g_remembered = true;
}

int StandardStreamOf(const struct stat& info) {
  const FileIdentity wanted = IdentityOf(info);
  for (int i = 0; i < 2; ++i) {
    if (g_remembered && g_streams[i] != wanted) continue;
    if (WritableFileOf(kStreams[i]) == wanted) return kStreams[i];
  }
  return -1;
}

}  // namespace tolvarine

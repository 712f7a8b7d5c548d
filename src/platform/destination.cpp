#include "platform/destination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_open.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace tolvarine {

namespace {

[[noreturn]] void ThrowIsDirectory(const std::string& path) {
  ThrowFileError("Could not create", path, EISDIR);
}

}  // namespace

Destination LocateDestination(const std::string& path) {
  if (path.empty()) ThrowFileError("Could not create", path, ENOENT);
  // Only a directory can be named with a trailing separator.
  if (path.back() == kPathSeparator) ThrowIsDirectory(path);
  Destination destination;
  destination.name = GetFileName(path);
  if (destination.name == "." || destination.name == "..") ThrowIsDirectory(path);
  const std::string folder = GetDirectoryName(path);
  int fd = OpenFolder(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  destination.folder_readable = fd >= 0;
  // A folder that may be searched but not read still takes new files; only
  // flushing it needs it open for reading.
  if (fd < 0 && errno == EACCES) fd = OpenFolder(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The file cannot be created where its folder cannot be reached.
  if (fd < 0) ThrowFileError("Could not create", path, errno);
  destination.folder = UniqueFd(fd);
  if (::fstatat(fd, destination.name.c_str(), &destination.info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) ThrowFileError("Could not examine", path, errno);
    return destination;  // nothing there yet: the name is created
  }
  if (S_ISDIR(destination.info.st_mode)) ThrowIsDirectory(path);
  destination.exists = true;
  return destination;
}

}  // namespace tolvarine

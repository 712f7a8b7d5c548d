#include "platform/destination.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/os_error.h"
#include "platform/paths.h"

namespace tolvarine {

namespace {

// As many links in a row as the kernel follows before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

// Opens a folder to act in. A folder that may be searched but not read
// still serves every operation but flushing it.
UniqueFd OpenFolder(int base, const std::string& folder, bool* readable, const std::string& path) {
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd = OpenAt(base, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  *readable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = OpenAt(base, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The file cannot be created where its folder cannot be reached.
  if (fd < 0) ThrowFileError("Could not create", path, errno);
  return UniqueFd(fd);
}

// Whether `folder` is the process's own descriptor folder in /proc (reached
// as /proc/self/fd, /dev/fd or /proc/thread-self/fd), whose links name open
// descriptors rather than files.
bool IsOwnDescriptorFolder(int folder) {
  struct statfs system {};
  if (::fstatfs(folder, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return false;
  std::string where;
  std::string self = "/proc/self/fd/" + std::to_string(folder);
  if (ReadLinkAt(AT_FDCWD, self.c_str(), &where) != 0) return false;
  std::string process = "/proc/" + std::to_string(::getpid());
  if (where == process + "/fd") return true;
  std::string task = process + "/task/";
  if (!where.starts_with(task) || !where.ends_with("/fd")) return false;
  std::string_view thread(where);
  thread = thread.substr(task.size(), thread.size() - task.size() - 3);
  return !thread.empty() && thread.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor number that `name` spells in a descriptor folder, or -1.
int DescriptorNumber(const std::string& name) {
  int number = -1;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size() || number < 0) return -1;
  return number;
}

[[noreturn]] void ThrowIsDirectory(const std::string& path) {
  ThrowFileError("Could not create", path, EISDIR);
}

}  // namespace

Destination LocateDestination(const std::string& path) {
  if (path.empty()) ThrowFileError("Could not create", path, ENOENT);
  // Only a directory can be named with a trailing separator.
  if (path.back() == kPathSeparator) ThrowIsDirectory(path);
  Destination destination;
  destination.folder = OpenFolder(AT_FDCWD, GetDirectoryName(path),
                                  &destination.folder_readable, path);
  destination.name = GetFileName(path);
  for (int hop = 0;; ++hop) {
    const std::string& name = destination.name;
    if (name == "." || name == "..") ThrowIsDirectory(path);
    int folder = destination.folder.get();
    if (::fstatat(folder, name.c_str(), &destination.info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) ThrowFileError("Could not examine", path, errno);
      return destination;  // nothing there yet: the name is created
    }
    if (S_ISDIR(destination.info.st_mode)) ThrowIsDirectory(path);
    if (!S_ISLNK(destination.info.st_mode)) {
      destination.exists = true;
      return destination;
    }
    if (int number = DescriptorNumber(name); number >= 0 && IsOwnDescriptorFolder(folder)) {
      destination.own_descriptor = number;
      destination.exists = true;
      return destination;
    }
    if (hop == kMaxLinkHops) ThrowFileError("Could not examine", path, ELOOP);
    std::string link;
    if (int error = ReadLinkAt(folder, name.c_str(), &link); error != 0) {
      ThrowFileError("Could not read the link", path, error);
    }
    if (link.empty()) ThrowFileError("Could not examine", path, ENOENT);
    if (link.back() == kPathSeparator) ThrowIsDirectory(path);
    // A relative link is read from the folder that holds it.
    std::string link_folder = GetDirectoryName(link);
    if (link.front() == kPathSeparator || !link_folder.empty()) {
      int base = link.front() == kPathSeparator ? AT_FDCWD : folder;
      destination.folder = OpenFolder(base, link_folder, &destination.folder_readable, path);
    }
    destination.name = GetFileName(link);
  }
}

}  // namespace tolvarine

/*
 * Opens a folder by path, first handing the whole path to the system in one call and, only when
 * that fails with ENAMETOOLONG, walking the path name by name. Each name is opened relative to the
 * descriptor of the folder before it, and every folder but the last is held as an O_PATH
 * descriptor.
 */
#include "platform/folder_open.h"

#include <fcntl.h>
#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/system_calls.h"

namespace tolvarine {

namespace {

// O_DIRECTORY makes any step that is not a folder fail with ENOTDIR; O_PATH gives a descriptor
// that serves only as a base for the next lookup.
constexpr int kPassThrough = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::vector<std::string> NamesOf(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    // find gives npos when no separator is left, which min turns into the rest of the path.
    size_t end = std::min(path.find(kPathSeparator), path.size());
    if (end > 0) names.emplace_back(path.substr(0, end));
    // Repeated, leading and trailing separators give empty names, so "a//b/" yields {"a", "b"}.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return names;
}

int OpenOneFolderAtATime(const std::string& path, int flags) {
  // path is never empty here, since an empty path is opened as "." and that is never too long.
  const char* start = path.front() == kPathSeparator ? "/" : ".";
  std::vector<std::string> names = NamesOf(path);
  // A path made only of separators, such as "//", opens the root itself.
  if (names.empty()) return OpenAt(AT_FDCWD, start, flags);
  UniqueFd folder(OpenAt(AT_FDCWD, start, kPassThrough));
  for (size_t i = 0; i < names.size(); ++i) {
    if (!folder.valid()) return -1;
    if (names[i].size() > NAME_MAX) return errno = ENAMETOOLONG, -1;
    const bool last = i + 1 == names.size();
    UniqueFd next(OpenAt(folder.get(), names[i].c_str(), last ? flags : kPassThrough));
    // Moving into folder closes the old descriptor, which may change errno, so the open's errno is
    // saved and put back.
    const int error = errno;
    folder = std::move(next);
    errno = error;
  }
  return folder.Release();
}

}  // namespace

int OpenFolder(const std::string& path, int flags) {
  int fd = OpenAt(AT_FDCWD, path.empty() ? "." : path.c_str(), flags);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  return OpenOneFolderAtATime(path, flags);
}

}  // namespace tolvarine

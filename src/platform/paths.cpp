/*
 * Joins, splits and normalises paths as text, consulting the system only for the working
 * directory.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "platform/os_error.h"

namespace tolvarine {

std::string JoinPath(std::string_view a, std::string_view b) {
  std::string joined(a);
  if (!joined.empty() && joined.back() != kPathSeparator) joined.push_back(kPathSeparator);
  joined.append(b);
  return joined;
}

std::string GetFullPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != kPathSeparator) {
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles until the
    // directory fits.
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) {
        throw std::runtime_error(SystemErrorMessage("Could not read the working directory", errno));
      }
      buffer.resize(buffer.size() * 2);
    }
    absolute = JoinPath(buffer.data(), path);
  }
  // Noted before normalising, because splitting drops empty parts.
  bool trailing = absolute.size() > 1 && absolute.back() == kPathSeparator;
  std::vector<std::string_view> parts;
  std::string_view rest(absolute);
  while (!rest.empty()) {
    size_t end = rest.find(kPathSeparator);
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty() || part == ".") continue;
    // ".." at the root stays at the root, so "/../a" becomes "/a".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (std::string_view part : parts) {
    full.push_back(kPathSeparator);
    full.append(part);
  }
  // A path that resolves to nothing, such as "/..", gives "/".
  if (full.empty() || trailing) full.push_back(kPathSeparator);
  return full;
}

std::string GetDirectoryName(const std::string& path) {
  size_t last = path.rfind(kPathSeparator);
  if (last == std::string::npos) return {};
  // A path of separators only, such as "//", has no folder before it.
  if (path.find_first_not_of(kPathSeparator) == std::string::npos) return {};  // a root
  size_t end = path.find_last_not_of(kPathSeparator, last);
  // Separators before the name are stripped, so "a//b" gives "a", and "/a" leaves nothing before
  // its separator and gives "/".
  if (end == std::string::npos) return std::string(1, kPathSeparator);
  return path.substr(0, end + 1);
}

std::string GetFileName(std::string_view path) {
  size_t last = path.rfind(kPathSeparator);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

}  // namespace tolvarine

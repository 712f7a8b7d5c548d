#ifndef TOLVARINE_PLATFORM_PATHS_H_
#define TOLVARINE_PLATFORM_PATHS_H_

// Textual path handling. Paths are the bytes the user typed; nothing here
// re-encodes them or consults the file system, except GetFullPath for the
// working directory.

#include <string>
#include <string_view>

namespace tolvarine {

constexpr char kPathSeparator = '/';

// `a`, one separator, `b` (no separator added when `a` is empty or ends in one).
std::string JoinPath(std::string_view a, std::string_view b);

// Resolves `path` against the working directory: textual, "." and ".."
// resolved and separators collapsed, without consulting the file system. A
// trailing separator is kept.
std::string GetFullPath(const std::string& path);

// The part before the last separator ("/" for a file in the root), or the
// empty text when there is none (a root, or a bare file name).
std::string GetDirectoryName(const std::string& path);

// The text after the last separator, or the whole path when it has none.
std::string GetFileName(std::string_view path);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_PATHS_H_

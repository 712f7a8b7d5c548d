#ifndef TOLVARINE_PLATFORM_FOLDER_OPEN_H_
#define TOLVARINE_PLATFORM_FOLDER_OPEN_H_

// Opening a folder by a path of any length. The system takes a path of at
// most PATH_MAX bytes as a whole; a longer one is opened one folder at a
// time, each name resolved by the system relative to the folder before it,
// so its links, permissions and protections apply as to a whole path.

#include <string>

namespace tolvarine {

// Opens the folder `path` (empty: the working folder) with `flags`, which
// hold O_DIRECTORY and the access wanted. Returns the descriptor, or -1 with
// errno set.
int OpenFolder(const std::string& path, int flags);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FOLDER_OPEN_H_

#ifndef TOLVARINE_PLATFORM_DESTINATION_H_
#define TOLVARINE_PLATFORM_DESTINATION_H_

// Where a path leads when a file is to be written there. The folder part is
// opened as the system resolves it (one folder at a time where its path is
// too long to open whole), so its links, permissions and protections apply
// as to any other program; the last name is looked at without following it.
// Everything after acts relative to the open folder, so a path too long for
// the system as a whole still works and a signal handler can remove a
// pending name.

#include <sys/stat.h>

#include <string>

#include "platform/system_calls.h"

namespace tolvarine {

struct Destination {
  UniqueFd folder;               // the folder that holds `name`
  bool folder_readable = false;  // opened for reading, so it can be flushed
  std::string name;              // one component, no separator
  bool exists = false;           // whether something had that name when looked at
  struct stat info {};           // what it was, not followed (a link stays a link)
};

// Opens the folder of `path` and looks at its last name. Throws, naming
// `path`: "Could not create '<path>': ..." where the folder cannot be opened
// or the path names a directory ("Is a directory"), and "Could not examine
// '<path>': ..." where the name cannot be looked at.
Destination LocateDestination(const std::string& path);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_DESTINATION_H_

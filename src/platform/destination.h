#ifndef TOLVARINE_PLATFORM_DESTINATION_H_
#define TOLVARINE_PLATFORM_DESTINATION_H_

// Where a path leads when a file is to be written there. The chain of
// symbolic links is followed once, by hand, to the folder that holds the
// final name; that folder is opened, and everything after acts relative to
// it without following links again, so what was examined is what is changed
// and a path too long for the kernel as a whole still works.

#include <sys/stat.h>

#include <string>

#include "platform/system_calls.h"

namespace tolvarine {

struct Destination {
  UniqueFd folder;      // the folder that holds `name`
  bool folder_readable = false;  // opened for reading, so it can be flushed
  std::string name;     // one component, no separator
  bool exists = false;  // whether `name` was there when examined
  struct stat info {};  // what it was (not followed), where it exists
  // At 0 or above: the path leads to this descriptor of the process itself
  // (/dev/stdout, /dev/fd/N, /proc/self/fd/N), which is written as the stream
  // it is, never replaced.
  int own_descriptor = -1;
};

// Follows `path` to its destination. Throws, naming `path`: "Could not
// examine '<path>': ..." where a name cannot be looked at, "Could not read the
// link '<path>': ...", and "Could not create '<path>': ..." where a folder on
// the way cannot be opened, or for a directory or a name that only a
// directory can have ("Is a directory").
Destination LocateDestination(const std::string& path);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_DESTINATION_H_

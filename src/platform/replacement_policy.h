#ifndef TOLVARINE_PLATFORM_REPLACEMENT_POLICY_H_
#define TOLVARINE_PLATFORM_REPLACEMENT_POLICY_H_

// The one decision of how an existing regular file is replaced. Renaming a
// new file over it is whole-or-nothing, but it also gives the name a new
// inode; that is done only where the new file, once made, is found to differ
// from the old in nothing but its bytes. The new file is checked, not
// predicted: what the system gave it is compared with the old file.

#include <sys/stat.h>

namespace tolvarine {

// The permission bits that new content may have where `mode` was the old
// file's: never a set-user-ID or set-group-ID bit, since new content never
// runs with the privileges granted to the old.
mode_t ModeForNewContent(mode_t mode);

// Whether a file made in the open folder `folder` can be removed again, so a
// temporary file never stays behind. False for an append-only or immutable
// folder, and wherever that cannot be told.
bool FolderAllowsRemoval(int folder);

// Whether a new file could stand in for the regular file `file` at all:
// not where it has other names, which would keep the old bytes.
bool MayStandIn(const struct stat& file);

// Gives the new, empty file `stand_in` the owner, group and mode of the
// regular file `file` (open as `file_fd`), which MayStandIn allows, the mode through
// ModeForNewContent, and then compares what the new file ended up with
// (mode, owner, group, extended attributes and ACLs, file flags) with the old
// file. True only where every change was allowed and nothing differs; false
// wherever a change was refused or anything differs or cannot be read.
bool MakeStandIn(int stand_in, int file_fd, const struct stat& file);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_REPLACEMENT_POLICY_H_

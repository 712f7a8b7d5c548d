#ifndef TOLVARINE_PLATFORM_REPLACEMENT_POLICY_H_
#define TOLVARINE_PLATFORM_REPLACEMENT_POLICY_H_

// The one decision of how an existing regular file is replaced. Renaming a
// new file over it is whole-or-nothing, but it also gives the name a new
// inode; that is allowed only where nothing but the bytes can change.

#include <sys/stat.h>

namespace tolvarine {

// Whether a new file renamed over the existing regular file `file` (open as
// `fd`) could keep everything of it but its bytes: one link only, an owner
// and group that this process can give a new file, no set-user-ID or
// set-group-ID bit, and no extended attribute or ACL beyond the security
// label that the system gives every new file. False wherever that cannot be
// told: the file is then written in place. A file mounted on the name is
// not told here; the rename refuses it.
bool RenameKeepsAllButBytes(const struct stat& file, int fd);

// Gives the new file `fd`, described by `made`, the owner and group of
// `file`; false where the process may not (the new file is then given up).
bool GiveOwnerAndGroup(int fd, const struct stat& made, const struct stat& file);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_REPLACEMENT_POLICY_H_

#ifndef TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_
#define TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_

// Writing a file whole or not at all. Failures throw std::runtime_error (or
// FileNotFoundError) with a message that names the path as the caller gave
// it: "Could not create '<path>': <reason>", "Could not write '<path>': ...".

#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace tolvarine {

// Replaces the file at `path` with `bytes`.
//
// A symbolic link is followed to its final target (a dangling one too), so
// the link stays and shows the new content. A regular file, or no file, is
// replaced by a temporary file in the target's folder that is flushed to
// stable storage and renamed over it, with the replaced file's permission
// bits: a failure leaves the old bytes (or no file) and no temporary file.
// A file that this process may not write is refused ("Permission denied").
// Where the folder refuses a new file but the file itself can be written, it
// is written in place instead, and left as it is when it is `same_as`. An
// existing destination that is not a regular file (a device, a FIFO) is
// written in place and never waited on: a FIFO that no process reads fails
// at once.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 const FileIdentity* same_as = nullptr);

// Writes `bytes` to `path` only where no file of that name exists: the whole
// file is written under a temporary name and then given the name unless a
// file has appeared there meanwhile, which is kept. True when the file was
// written; false when one was there. A failure leaves no file. A directory of
// that name fails as "Is a directory".
bool CreateFileIfAbsent(const std::string& path, std::string_view bytes);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_

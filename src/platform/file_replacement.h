#ifndef TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_
#define TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_

// Writing a file so that it changes its bytes and nothing else. Failures throw
// std::runtime_error (or FileNotFoundError) with a message that names the
// path as the caller gave it and the operation that failed: "Could not create
// '<path>': <reason>", "Could not write '<path>': ...", "Could not examine
// '<path>': ...".

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace tolvarine {

// A file the program is installed with, which no write may change.
struct ProtectedFile {
  FileIdentity identity;
  std::string path;  // for the message
};

struct ReplaceOptions {
  // The source of a copy: a destination that is this file already holds the
  // bytes and is left as it is.
  const FileIdentity* same_as = nullptr;
  // A destination that is one of these, by whatever name, fails with "Could
  // not write '<path>': It is the program's own file '<its path>'".
  std::vector<ProtectedFile> protected_files;
};

// Replaces the content of the file at `path` with `bytes`.
//
// A chain of symbolic links is followed to its final name, so the links stay
// and show the new content. Where the name is free, or holds a regular file
// that a new file could stand in for with nothing but its bytes changed (see
// RenameKeepsAllButBytes), a temporary file in that folder is written,
// flushed, given the old file's owner, group and permission bits and renamed
// over it, and the folder is flushed: a failure leaves the old bytes (or no
// file) and no temporary file. Otherwise, and wherever the folder refuses the
// new file or the rename, the existing file is truncated, written and
// flushed in place, and a failure may leave it part-written. A file this
// process may not write is refused ("Permission denied"). A device or FIFO is
// written in place and never waited on to open: a FIFO that no process reads
// fails at once. A path that leads to one of the process's own open
// descriptors (/dev/stdout, /dev/fd/N) has the bytes written into that
// stream at its position.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 const ReplaceOptions& options = {});

// Writes `bytes` to `path` only where no file of that name exists: the whole
// file is written under a temporary name and then given the name unless a
// file has appeared there meanwhile, which is kept. True when the file was
// written; false when one was there. A failure leaves no file. A directory of
// that name fails as "Is a directory".
bool CreateFileIfAbsent(const std::string& path, std::string_view bytes);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_

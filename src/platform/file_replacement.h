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

// A file the program is installed with, which no write may change: neither
// the file by any of its names, nor its own name where the file is missing.
struct ProtectedFile {
  std::string path;  // a full path, also for the message
};

struct ReplaceOptions {
  // The source of a copy: a destination that is this file already holds the
  // bytes and is left as it is.
  const FileIdentity* same_as = nullptr;
  // A destination that is one of these fails with "Could not write '<path>':
  // It is the program's own file '<its path>'".
  std::vector<ProtectedFile> protected_files;
};

// Replaces the content of the file at `path` with `bytes`, opening it as a
// plain create would: the system resolves the path, with its own link
// protections, and a new file gets what a plain create gives it (0666
// through the umask or the folder's default ACL).
//
// A free name, and an existing regular file with one name, get a temporary
// file in the folder that is written, flushed and renamed over the name, and
// the folder is flushed: a failure leaves the old bytes (or no file) and no
// temporary file. For an existing file the temporary file is first given its
// owner, group and mode and compared with it (see MakeStandIn); where
// anything differs or a change is refused, or the folder could not remove a
// temporary file again (append-only), the file is written in place instead:
// truncated, written and flushed through the descriptor the system gave,
// and a failure may leave it part-written. A name that is a symbolic link
// is always written in place, so the link stays. New content never keeps a
// set-user-ID or set-group-ID bit. A file this process may not write is
// refused ("Permission denied"); a file under another process's lease is
// waited for as a blocking open would. A device or FIFO is written in place
// and never waited on to open: a FIFO that no process reads fails at once.
// A file that is one of the caller's streams (see CallerStreamOf) has the
// bytes written into that stream at its position.
void ReplaceFile(const std::string& path, std::string_view bytes,
                 const ReplaceOptions& options = {});

// Writes `bytes` to `path` only where no file of that name exists: the whole
// file is written under a temporary name and then given the name unless a
// file has appeared there meanwhile, which is kept. True when the file was
// written; false when one was there. A failure leaves no file. A directory of
// that name fails as "Is a directory". A dangling link has its target made,
// as a plain create would; a folder that could not remove a temporary file
// has the file made directly.
bool CreateFileIfAbsent(const std::string& path, std::string_view bytes);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FILE_REPLACEMENT_H_

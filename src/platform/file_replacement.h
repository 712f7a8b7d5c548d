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
#include "platform/program_files.h"

namespace tolvarine {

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
// through the umask or the folder's default ACL). What is found at the name
// decides how, in this order:
// - the source of the copy (ReplaceOptions::same_as) is left as it is;
// - a file the program is installed with fails, and one that the open has
//   just made (through a link) is removed again;
// - standard output or standard error (see StandardStreamOf) takes the
//   bytes where the stream stands;
// - a free name gets a temporary file in the folder that is written,
//   flushed and renamed onto it, and the folder is flushed: a failure leaves
//   no file. In a folder that could not remove a temporary file again
//   (append-only), the file is made directly instead;
// - an existing regular file with one name likewise gets a temporary file,
//   first given its owner, group and mode and compared with it (see
//   MakeStandIn), so that a failure leaves the old bytes;
// - anything else, and a file where anything differs or a change is
//   refused, is written in place: truncated, written and flushed through the
//   descriptor the system gave, and a failure may leave it part-written. A
//   name that is a symbolic link is always written so, and the link stays.
// New content never keeps a set-user-ID or set-group-ID bit: a file written
// in place whose bits cannot be cleared fails before it is truncated. A file
// this process may not write is refused ("Permission denied"); a file under
// another process's lease is waited for as a blocking open would. A device
// or FIFO is never waited on to open: a FIFO that no process reads fails at
// once.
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

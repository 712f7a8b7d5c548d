#ifndef TOLVARINE_PLATFORM_PROGRAM_FILES_H_
#define TOLVARINE_PLATFORM_PROGRAM_FILES_H_

// The files the program is installed with, as a write looks for them: by the
// file it is (device and inode), by its own name in its own folder, and, for
// a file that an open may just have made, by whether it was there before.

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tolvarine {

// A file the program is installed with, which no write may change: neither
// the file by any of its names, nor its own name where the file is missing.
struct ProtectedFile {
  std::string path;  // a full path, also for the message
};

// The file of `files` that `info` describes, or null. Identities are read
// afresh, as a write may just have made one of them.
const ProtectedFile* ProgramFileOf(const struct stat& info,
                                   const std::vector<ProtectedFile>& files);

// The file of `files` whose own name in its own folder is `name` in the open
// folder `folder`, whether or not that file is there; or null.
const ProtectedFile* ProgramFileNamed(int folder, const std::string& name,
                                      const std::vector<ProtectedFile>& files);

// Which of `files` exist now, one entry each: noted just before an open that
// may create a file, so that a file the open made can be told afterwards from
// one that was there.
std::vector<bool> ProgramFilesPresent(const std::vector<ProtectedFile>& files);

// Removes `file` (one of `files`), which an open described by `made` has
// just created, where `present` says it was not there before the open and
// its name still leads straight to what was made. A file that was there is
// never removed.
void RemoveMadeProgramFile(const ProtectedFile& file, const struct stat& made,
                           const std::vector<ProtectedFile>& files,
                           const std::vector<bool>& present);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_PROGRAM_FILES_H_

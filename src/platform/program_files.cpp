/*
 * Finds installed program files among what a write touches, by identity or by name, and removes
 * one that an open has just created. ProgramFilesPresent must be called before such an open, so
 * that RemoveMadeProgramFile can tell a new file from one that was already there.
 */
#include "platform/program_files.h"

#include <fcntl.h>

#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/system_call_table.h"

namespace tolvarine {

const ProtectedFile* ProgramFileOf(const struct stat& info,
                                   const std::vector<ProtectedFile>& files) {
  for (const ProtectedFile& file : files) {
    struct stat installed {};
    // stat follows links, so a file reached through any of its names or links matches.
    if (::stat(file.path.c_str(), &installed) == 0 && IdentityOf(installed) == IdentityOf(info)) {
      return &file;
    }
  }
  return nullptr;
}

const ProtectedFile* ProgramFileNamed(int folder, const std::string& name,
                                      const std::vector<ProtectedFile>& files) {
  struct stat folder_info {};
  // A folder that cannot be examined matches no file.
  if (files.empty() || ::fstat(folder, &folder_info) != 0) return nullptr;
  for (const ProtectedFile& file : files) {
    struct stat installed_folder {};
    // The installed file's folder is compared by identity, so another path to the same folder
    // still matches.
    if (GetFileName(file.path) == name &&
        ::stat(GetDirectoryName(file.path).c_str(), &installed_folder) == 0 &&
        IdentityOf(installed_folder) == IdentityOf(folder_info)) {
      return &file;
    }
  }
  return nullptr;
}

std::vector<bool> ProgramFilesPresent(const std::vector<ProtectedFile>& files) {
  std::vector<bool> present;
  for (const ProtectedFile& file : files) {
    struct stat info {};
    present.push_back(::stat(file.path.c_str(), &info) == 0);
  }
  return present;
}

void RemoveMadeProgramFile(const ProtectedFile& file, const struct stat& made,
                           const std::vector<ProtectedFile>& files,
                           const std::vector<bool>& present) {
  // file must be an element of files, and its position is the index into present.
  const auto index = static_cast<size_t>(&file - files.data());
  // The name must lead to the made file itself, not through a link: only
  // what the open made is removed.
  struct stat now {};
  // lstat does not follow a link, so a name that now leads through a link is left alone.
  if (index >= present.size() || present[index] || ::lstat(file.path.c_str(), &now) != 0 ||
      IdentityOf(now) != IdentityOf(made)) {
    return;
  }
  SystemCalls().unlinkat(AT_FDCWD, file.path.c_str(), 0);
}

}  // namespace tolvarine

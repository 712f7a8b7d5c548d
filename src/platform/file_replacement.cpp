#include "platform/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/destination.h"
#include "platform/os_error.h"
#include "platform/replacement_policy.h"
#include "platform/system_calls.h"
#include "platform/temporary_file.h"

namespace tolvarine {

namespace {

// The permission bits of a file that a plain create would have made.
mode_t NewFileMode() {
  // Read once, before anything else might create files on another thread.
  static const mode_t mask = [] {
    mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return 0666 & ~mask;
}

// The free name was taken while the new file was written.
class NameTakenError : public std::runtime_error {
 public:
  explicit NameTakenError(const std::string& path)
      : std::runtime_error(SystemErrorMessage(QuotedPath("Could not create", path), EEXIST)) {}
};

// Errors of a folder or file system that takes no new file, or no rename over
// this name, where the file itself may still be written.
bool IsRefusal(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV ||
         error == EROFS || error == ENOTSUP;
}

void Write(int fd, std::string_view bytes, const std::string& path) {
  if (int error = WriteFully(fd, bytes); error != 0) ThrowFileError("Could not write", path, error);
}

// False where the destination already is the source of the copy; throws where
// it is a file the program is installed with.
bool NeedsWriting(const FileIdentity& identity, const ReplaceOptions& options,
                  const std::string& path) {
  if (options.same_as != nullptr && *options.same_as == identity) return false;
  for (const ProtectedFile& file : options.protected_files) {
    if (file.identity == identity) {
      throw std::runtime_error(QuotedPath("Could not write", path) + ": " +
                               QuotedPath("It is the program's own file", file.path));
    }
  }
  return true;
}

int RenameOver(int folder, const char* from, const char* to) {
  return ::renameat(folder, from, folder, to);
}

int RenameNoReplace(int folder, const char* from, const char* to) {
  int result = ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
  if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  // For file systems without RENAME_NOREPLACE: link() also refuses an
  // existing name.
  if (::linkat(folder, from, folder, to, 0) != 0) return -1;
  ::unlinkat(folder, from, 0);
  return 0;
}

// So that a file that took its name survives a power cut with that name.
void FlushFolder(const Destination& destination, const std::string& path) {
  if (!destination.folder_readable) return;
  if (::fsync(destination.folder.get()) != 0 && errno != EINVAL && errno != EROFS) {
    ThrowFileError("Could not flush the folder of", path, errno);
  }
}

// Writes the bytes under a temporary name and renames that over the
// destination's name, or onto the free name with `put`. `old` is the file
// replaced, or null where the name is free. False where the folder refuses
// the new file or the rename, or where the old file's owner cannot be given:
// nothing is left behind, and the caller writes in place.
bool WriteByRename(const Destination& destination, std::string_view bytes, const struct stat* old,
                   TemporaryFile::PutFunction put, const std::string& path) {
  TemporaryFile temporary(path);
  if (int error = temporary.Create(destination.folder.get()); error != 0) {
    if (old != nullptr && IsRefusal(error)) return false;
    ThrowFileError("Could not create", path, error);
  }
  struct stat made {};
  if (::fstat(temporary.fd(), &made) != 0) ThrowFileError("Could not write", path, errno);
  if (old != nullptr && !GiveOwnerAndGroup(temporary.fd(), made, *old)) {
    temporary.Discard();
    return false;
  }
  // After the owner, since a change of owner clears set-ID bits.
  mode_t mode = old != nullptr ? old->st_mode & 07777 : NewFileMode();
  if (::fchmod(temporary.fd(), mode) != 0) ThrowFileError("Could not write", path, errno);
  Write(temporary.fd(), bytes, path);
  temporary.FlushAndClose();
  if (temporary.PutInPlace(put, destination.name.c_str()) != 0) {
    int error = errno;
    if (old != nullptr && IsRefusal(error)) {
      temporary.Discard();
      return false;
    }
    if (error == EEXIST) throw NameTakenError(path);
    ThrowFileError("Could not replace", path, error);
  }
  FlushFolder(destination, path);
  return true;
}

// Writes into the open destination itself: truncated first and flushed
// after where it is a regular file. A failure may leave it part-written.
void WriteInPlace(UniqueFd fd, const struct stat& info, std::string_view bytes,
                  const std::string& path) {
  if (S_ISREG(info.st_mode)) {
    if (::ftruncate(fd.get(), 0) != 0) ThrowFileError("Could not write", path, errno);
    // New content never runs with the privileges granted to the old: the
    // set-ID bits go, as the system drops them for any writer but root. Where
    // this process may not change the mode, the system drops them anyway.
    mode_t kept = info.st_mode & 07777 & ~S_ISUID;
    if ((kept & S_IXGRP) != 0) kept &= ~S_ISGID;
    if (kept != (info.st_mode & 07777)) ::fchmod(fd.get(), kept);
  }
  // Opened without blocking so that a FIFO is not waited on; a reader that
  // is there but slow is waited on like any other.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  Write(fd.get(), bytes, path);
  if (S_ISREG(info.st_mode) && ::fdatasync(fd.get()) != 0 && errno != EINVAL) {
    ThrowFileError("Could not write", path, errno);
  }
  // A full disk or an I/O error may only show when the file is closed.
  if (int error = CloseDescriptor(fd.Release()); error != 0) {
    ThrowFileError("Could not write", path, error);
  }
}

// The caller's own stream: written at its position, whatever it is, and
// never truncated, renamed or flushed.
void WriteOwnDescriptor(int fd, std::string_view bytes, const ReplaceOptions& options,
                        const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowFileError("Could not write", path, errno);
  if (!NeedsWriting(IdentityOf(info), options, path)) return;
  Write(fd, bytes, path);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  Destination destination = LocateDestination(path);
  if (destination.own_descriptor >= 0) {
    WriteOwnDescriptor(destination.own_descriptor, bytes, options, path);
    return;
  }
  if (!destination.exists) {
    WriteByRename(destination, bytes, nullptr, RenameOver, path);
    return;
  }
  // Before it is opened: the running program cannot be opened for writing,
  // and that must not be the reason given.
  if (!NeedsWriting(IdentityOf(destination.info), options, path)) return;
  // Opened without following a link and without waiting: opening a FIFO
  // for writing otherwise waits for a reader for ever. Opening also tells
  // whether this process may write the file at all.
  UniqueFd fd(OpenAt(destination.folder.get(), destination.name.c_str(),
                     O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENXIO && S_ISFIFO(destination.info.st_mode)) {
      throw std::runtime_error(QuotedPath("Could not write", path) +
                               ": No process is reading this FIFO");
    }
    ThrowFileError("Could not create", path, errno);
  }
  // What was opened is what is written: look at it once more.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) ThrowFileError("Could not examine", path, errno);
  if (IdentityOf(info) != IdentityOf(destination.info) &&
      !NeedsWriting(IdentityOf(info), options, path)) {
    return;
  }
  if (S_ISREG(info.st_mode) && RenameKeepsAllButBytes(info, fd.get()) &&
      WriteByRename(destination, bytes, &info, RenameOver, path)) {
    return;
  }
  WriteInPlace(std::move(fd), info, bytes, path);
}

bool CreateFileIfAbsent(const std::string& path, std::string_view bytes) {
  Destination destination = LocateDestination(path);
  if (destination.exists) return false;
  try {
    WriteByRename(destination, bytes, nullptr, RenameNoReplace, path);
    return true;
  } catch (const NameTakenError&) {
  }
  // Another process made the file meanwhile; its file stands, unless it is
  // a folder, which no file can be written to.
  struct stat info {};
  if (::fstatat(destination.folder.get(), destination.name.c_str(), &info,
                AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(info.st_mode)) {
    ThrowFileError("Could not create", path, EISDIR);
  }
  return false;
}

}  // namespace tolvarine

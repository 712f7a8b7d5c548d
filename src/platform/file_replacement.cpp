#include "platform/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "platform/destination.h"
#include "platform/os_error.h"
#include "platform/program_files.h"
#include "platform/replacement_policy.h"
#include "platform/standard_streams.h"
#include "platform/system_call_table.h"
#include "platform/system_calls.h"
#include "platform/temporary_file.h"

namespace tolvarine {

namespace {

// How an existing destination is opened: as a plain create would, without
// truncating yet, and without waiting for a FIFO's reader.
constexpr int kOpenExisting = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;

// The free name was taken while the new file was written.
class NameTakenError : public std::runtime_error {
 public:
  explicit NameTakenError(const std::string& path)
      : std::runtime_error(SystemErrorMessage(QuotedPath("Could not create", path), EEXIST)) {}
};

[[noreturn]] void ThrowProgramFile(const std::string& path, const ProtectedFile& file) {
  throw std::runtime_error(QuotedPath("Could not write", path) + ": " +
                           QuotedPath("It is the program's own file", file.path));
}

// Errors of a folder or file system that takes no new file, or no rename over
// this name, where the file itself may still be written.
bool IsRefusal(int error) {
  return error == EPERM || error == EACCES || error == EBUSY || error == EXDEV ||
         error == EROFS || error == ENOTSUP;
}

void Write(int fd, std::string_view bytes, const std::string& path) {
  if (int error = WriteFully(fd, bytes); error != 0) ThrowFileError("Could not write", path, error);
}

// How the bytes reach a destination, in the order that decides it.
enum class Way {
  kAlreadyThere,  // the source of a copy: it holds the bytes already
  kProgramFile,   // a file the program is installed with: refused
  kIntoStream,    // standard output or error: written where the stream stands
  kNewByRename,   // a free name: a new file renamed onto it
  kNewDirectly,   // a free name in a folder that could not remove a new file
  kByRename,      // a regular file with one name: replaced whole where it can be
  kInPlace,       // anything else: truncated and written through the descriptor
};

struct Choice {
  Way way;
  const ProtectedFile* program_file = nullptr;  // for kProgramFile
  int stream = -1;                              // for kIntoStream
};

// Chooses how the destination is written from `found`, what its name leads
// to as the system follows it, or null where nothing is there yet (a free
// name, or a dangling link that the open is still to follow).
Choice ChooseWay(const Destination& destination, const struct stat* found,
                 const ReplaceOptions& options, const std::string& path) {
  if (found != nullptr && S_ISDIR(found->st_mode)) ThrowFileError("Could not create", path, EISDIR);
  if (found != nullptr && options.same_as != nullptr &&
      *options.same_as == IdentityOf(*found)) {
    return {Way::kAlreadyThere};
  }
  const std::vector<ProtectedFile>& installed = options.protected_files;
  if (const ProtectedFile* file =
          ProgramFileNamed(destination.folder.get(), destination.name, installed)) {
    return {Way::kProgramFile, file};
  }
  if (found != nullptr) {
    if (const ProtectedFile* file = ProgramFileOf(*found, installed)) {
      return {Way::kProgramFile, file};
    }
    if (int stream = StandardStreamOf(*found); stream >= 0) {
      return {Way::kIntoStream, nullptr, stream};
    }
  }
  const bool removable = FolderAllowsRemoval(destination.folder.get());
  if (!destination.exists) return {removable ? Way::kNewByRename : Way::kNewDirectly};
  // A link stays a link: only the file it leads to takes the bytes. A name
  // that no longer leads to what was looked at is not renamed over either.
  if (found != nullptr && removable && !S_ISLNK(destination.info.st_mode) &&
      IdentityOf(*found) == IdentityOf(destination.info) && MayStandIn(*found)) {
    return {Way::kByRename};
  }
  return {Way::kInPlace};
}

int RenameOver(int folder, const char* from, const char* to) {
  return SystemCalls().renameat(folder, from, folder, to);
}

int RenameNoReplace(int folder, const char* from, const char* to) {
  int result = SystemCalls().renameat2(folder, from, folder, to, RENAME_NOREPLACE);
  if (result == 0 || (errno != EINVAL && errno != ENOSYS)) return result;
  // For file systems without RENAME_NOREPLACE: link() also refuses an
  // existing name.
  if (SystemCalls().linkat(folder, from, folder, to, 0) != 0) return -1;
  SystemCalls().unlinkat(folder, from, 0);
  return 0;
}

// So that a file that took its name survives a power cut with that name.
void FlushFolder(const Destination& destination, const std::string& path) {
  if (!destination.folder_readable) return;
  if (SystemCalls().fsync(destination.folder.get()) != 0 && errno != EINVAL && errno != EROFS) {
    ThrowFileError("Could not flush the folder of", path, errno);
  }
}

// Writes into the open destination itself: truncated first and flushed
// after where it is a regular file. A failure may leave it part-written.
void WriteInPlace(UniqueFd fd, const struct stat& info, std::string_view bytes,
                  const std::string& path) {
  if (S_ISREG(info.st_mode)) {
    // Before the old bytes go, so that a file whose set-ID bit cannot be
    // cleared is left as it was. The system clears them on a write only for
    // some writers; a writer allowed to keep them (CAP_FSETID) would keep
    // them on new content.
    mode_t mode = ModeForNewContent(info.st_mode);
    if (mode != (info.st_mode & 07777) && SystemCalls().fchmod(fd.get(), mode) != 0) {
      ThrowFileError("Could not write", path, errno);
    }
    if (::ftruncate(fd.get(), 0) != 0) ThrowFileError("Could not write", path, errno);
  }
  // Opened without blocking so that a FIFO is not waited on; a reader that
  // is there but slow is waited on like any other.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  Write(fd.get(), bytes, path);
  if (S_ISREG(info.st_mode) && SystemCalls().fdatasync(fd.get()) != 0 && errno != EINVAL) {
    ThrowFileError("Could not write", path, errno);
  }
  // A full disk or an I/O error may only show when the file is closed.
  if (int error = CloseDescriptor(fd.Release()); error != 0) {
    ThrowFileError("Could not write", path, error);
  }
}

// Writes a free name whole: under a temporary name that `put` then gives
// the name. `directly`, for a folder that could not remove a temporary file
// again, makes the file under its name instead, and only where the name is
// still free. Throws NameTakenError where a file took the name meanwhile.
void WriteNewFile(const Destination& destination, std::string_view bytes,
                  TemporaryFile::PutFunction put, bool directly, const std::string& path) {
  int folder = destination.folder.get();
  const char* name = destination.name.c_str();
  if (directly) {
    UniqueFd fd(OpenAt(folder, name, kOpenExisting | O_EXCL, kNewFileMode));
    if (!fd.valid()) {
      if (errno == EEXIST) throw NameTakenError(path);
      ThrowFileError("Could not create", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) ThrowFileError("Could not write", path, errno);
    WriteInPlace(std::move(fd), info, bytes, path);
    FlushFolder(destination, path);
    return;
  }
  TemporaryFile temporary(path);
  if (int error = temporary.Create(folder, kNewFileMode); error != 0) {
    ThrowFileError("Could not create", path, error);
  }
  Write(temporary.fd(), bytes, path);
  temporary.FlushAndClose();
  if (temporary.PutInPlace(put, name) != 0) {
    if (errno == EEXIST) throw NameTakenError(path);
    ThrowFileError("Could not replace", path, errno);
  }
  FlushFolder(destination, path);
}

// Replaces the regular file with one name open as `fd` (described by `old`)
// by a new file renamed over its name, where the new file turns out to
// differ from it in nothing but its bytes. False, with nothing left behind,
// where it would differ or the folder refuses: the caller then writes in
// place.
bool ReplaceByRename(const Destination& destination, int fd, const struct stat& old,
                     std::string_view bytes, const std::string& path) {
  int folder = destination.folder.get();
  TemporaryFile temporary(path);
  // Private until MakeStandIn gives it the old file's mode.
  if (int error = temporary.Create(folder, 0600); error != 0) {
    if (IsRefusal(error)) return false;
    ThrowFileError("Could not create", path, error);
  }
  if (!MakeStandIn(temporary.fd(), fd, old)) {
    temporary.Discard();
    return false;
  }
  Write(temporary.fd(), bytes, path);
  temporary.FlushAndClose();
  if (temporary.PutInPlace(RenameOver, destination.name.c_str()) != 0) {
    if (IsRefusal(errno)) {
      temporary.Discard();
      return false;
    }
    ThrowFileError("Could not replace", path, errno);
  }
  FlushFolder(destination, path);
  return true;
}

// Opens an existing name (a file, or a link that the system follows) as a
// plain create would. Throws the failure.
UniqueFd OpenExisting(const Destination& destination, const std::string& path) {
  UniqueFd fd(OpenAtWaitingOutLease(destination.folder.get(), destination.name.c_str(),
                                    kOpenExisting, kNewFileMode));
  if (!fd.valid()) {
    struct stat info {};
    if (errno == ENXIO && ::fstatat(destination.folder.get(), destination.name.c_str(), &info,
                                    0) == 0 &&
        S_ISFIFO(info.st_mode)) {
      throw std::runtime_error(QuotedPath("Could not write", path) +
                               ": No process is reading this FIFO");
    }
    ThrowFileError("Could not create", path, errno);
  }
  return fd;
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  Destination destination = LocateDestination(path);
  // What the name leads to is looked at before it is opened: the running
  // program cannot be opened for writing, and a socket behind /dev/stdout
  // cannot be opened at all; neither must be the reason given.
  struct stat seen {};
  const bool seen_exists =
      destination.exists &&
      ::fstatat(destination.folder.get(), destination.name.c_str(), &seen, 0) == 0;
  Choice choice = ChooseWay(destination, seen_exists ? &seen : nullptr, options, path);
  if (choice.way == Way::kNewByRename || choice.way == Way::kNewDirectly) {
    return WriteNewFile(destination, bytes, RenameOver, choice.way == Way::kNewDirectly, path);
  }
  UniqueFd fd;
  struct stat info = seen;
  std::vector<bool> present;
  if (choice.way == Way::kByRename || choice.way == Way::kInPlace) {
    // The open may make a file (a dangling link's target), and the name may
    // have changed since it was looked at: where what was opened is not what
    // was looked at, it decides.
    present = ProgramFilesPresent(options.protected_files);
    fd = OpenExisting(destination, path);
    if (::fstat(fd.get(), &info) != 0) ThrowFileError("Could not examine", path, errno);
    if (!seen_exists || IdentityOf(info) != IdentityOf(seen)) {
      choice = ChooseWay(destination, &info, options, path);
    }
  }
  switch (choice.way) {
    case Way::kAlreadyThere: return;
    case Way::kProgramFile:
      if (fd.valid()) {
        RemoveMadeProgramFile(*choice.program_file, info, options.protected_files, present);
      }
      ThrowProgramFile(path, *choice.program_file);
    case Way::kIntoStream: return Write(choice.stream, bytes, path);
    case Way::kByRename:
      if (ReplaceByRename(destination, fd.get(), info, bytes, path)) return;
      break;
    case Way::kNewByRename:
    case Way::kNewDirectly:
    case Way::kInPlace: break;
  }
  WriteInPlace(std::move(fd), info, bytes, path);
}

bool CreateFileIfAbsent(const std::string& path, std::string_view bytes) {
  Destination destination = LocateDestination(path);
  if (destination.exists) {
    struct stat seen {};
    if (!S_ISLNK(destination.info.st_mode)) return false;
    if (::fstatat(destination.folder.get(), destination.name.c_str(), &seen, 0) == 0) {
      if (S_ISDIR(seen.st_mode)) ThrowFileError("Could not create", path, EISDIR);
      return false;
    }
    // A dangling link: its target is made as a plain create would make it,
    // unless a file appeared there meanwhile.
    UniqueFd fd = OpenExisting(destination, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) ThrowFileError("Could not examine", path, errno);
    if (!S_ISREG(info.st_mode) || info.st_size != 0) return false;
    WriteInPlace(std::move(fd), info, bytes, path);
    return true;
  }
  try {
    const bool directly = !FolderAllowsRemoval(destination.folder.get());
    WriteNewFile(destination, bytes, RenameNoReplace, directly, path);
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

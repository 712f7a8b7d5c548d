#include "platform/file_replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "platform/temporary_file.h"

namespace tolvarine {

namespace {

// As many links in a row as the kernel follows before it gives ELOOP.
constexpr int kMaxLinkHops = 40;

enum class Kind { kMissing, kRegular, kSpecial };

// What a destination path names: `target` is the name to replace (the final
// target of a chain of links), `info` what stat tells of an existing one.
struct Destination {
  Kind kind = Kind::kMissing;
  std::string target;
  struct stat info {};
};

std::string ReadLink(const std::string& link, const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) ThrowFileError("Could not create", path, errno);
    if (static_cast<size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The name that the links at `path` lead to in the end, whether or not a file
// exists there.
std::string FinalTarget(const std::string& path) {
  std::string name = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::string link = ReadLink(name, path);
    name = !link.empty() && link.front() == kPathSeparator ? link
                                                           : JoinPath(GetDirectoryName(name), link);
  }
  ThrowFileError("Could not create", path, ELOOP);
}

Destination Examine(const std::string& path) {
  if (path.empty()) ThrowFileError("Could not create", path, ENOENT);
  Destination destination;
  destination.target = path;
  struct stat& info = destination.info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) ThrowFileError("Could not create", path, errno);
    // Only a directory can be named with a trailing separator.
    if (path.back() == kPathSeparator) ThrowFileError("Could not create", path, EISDIR);
    return destination;
  }
  if (S_ISLNK(info.st_mode)) {
    if (::stat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) ThrowFileError("Could not create", path, errno);
      destination.target = FinalTarget(path);  // a dangling link: create what it names
      return destination;
    }
    // A device or FIFO is opened through the link itself, which also serves
    // /proc's links to open descriptors; only a regular file needs its name.
    if (S_ISREG(info.st_mode)) destination.target = FinalTarget(path);
  }
  destination.kind = S_ISREG(info.st_mode) ? Kind::kRegular : Kind::kSpecial;
  return destination;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("Could not write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Writes into the existing file itself: a device or FIFO, or a regular file
// whose folder takes no new file (a failure then leaves it part-written).
void WriteInPlace(const std::string& path, std::string_view bytes, const Destination& destination,
                  const FileIdentity* same_as) {
  // Without O_NONBLOCK, opening a FIFO for writing waits for a reader forever.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(destination.info.st_mode)) {
      throw std::runtime_error("Could not write '" + path + "': No process is reading this FIFO");
    }
    ThrowFileError("Could not create", path, errno);
  }
  try {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) ThrowFileError("Could not write", path, errno);
    if (S_ISREG(opened.st_mode)) {
      // In case it was swapped for its own source since it was examined:
      // emptying it would also empty the source.
      if (same_as != nullptr && *same_as == IdentityOf(opened)) {
        ::close(fd);
        return;
      }
      if (::ftruncate(fd, 0) != 0) ThrowFileError("Could not write", path, errno);
    }
    // A reader that is there but slow is waited on like any other.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    WriteAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A full disk or an I/O error may only show when the file is closed.
  if (::close(fd) != 0 && errno != EINTR) ThrowFileError("Could not write", path, errno);
}

// The replaced file's owner (where this process may give it) and permission
// bits, so replacing a file changes nothing but its content.
void CarryOwnerAndMode(int fd, const struct stat& info, const std::string& path) {
  if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Only a privileged process may give a file away; the file then stays ours.
    }
  }
  if (::fchmod(fd, info.st_mode & 07777) != 0) ThrowFileError("Could not write", path, errno);
}

int RenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// For file systems without RENAME_NOREPLACE: link() also refuses an existing
// name.
int LinkNoReplace(const char* from, const char* to) {
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, const FileIdentity* same_as) {
  Destination destination = Examine(path);
  // A copy onto its own source, by whatever name, has nothing to change.
  if (same_as != nullptr && destination.kind == Kind::kRegular &&
      *same_as == IdentityOf(destination.info)) {
    return;
  }
  if (destination.kind == Kind::kSpecial) {
    WriteInPlace(path, bytes, destination, same_as);
    return;
  }
  // A file that this process may not write stays as it is, even where its
  // folder would let a new file take its name.
  if (destination.kind == Kind::kRegular &&
      ::faccessat(AT_FDCWD, destination.target.c_str(), W_OK, AT_EACCESS) != 0) {
    ThrowFileError("Could not create", path, errno);
  }
  TemporaryFile temporary(path);
  if (int error = temporary.Create(GetDirectoryName(destination.target)); error != 0) {
    if (destination.kind == Kind::kRegular &&
        (error == EACCES || error == EPERM || error == EROFS)) {
      WriteInPlace(path, bytes, destination, same_as);
      return;
    }
    ThrowFileError("Could not create", path, error);
  }
  if (destination.kind == Kind::kRegular) CarryOwnerAndMode(temporary.fd(), destination.info, path);
  WriteAll(temporary.fd(), bytes, path);
  temporary.FlushAndClose();
  if (temporary.PutInPlace(::rename, destination.target.c_str()) != 0) {
    ThrowFileError("Could not replace", path, errno);
  }
}

bool CreateFileIfAbsent(const std::string& path, std::string_view bytes) {
  Destination destination = Examine(path);
  if (destination.kind != Kind::kMissing) {
    if (S_ISDIR(destination.info.st_mode)) ThrowFileError("Could not create", path, EISDIR);
    return false;
  }
  TemporaryFile temporary(path);
  if (int error = temporary.Create(GetDirectoryName(destination.target)); error != 0) {
    ThrowFileError("Could not create", path, error);
  }
  WriteAll(temporary.fd(), bytes, path);
  temporary.FlushAndClose();
  const char* target = destination.target.c_str();
  int result = temporary.PutInPlace(RenameNoReplace, target);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    result = temporary.PutInPlace(LinkNoReplace, target);
  }
  if (result == 0) return true;
  if (errno != EEXIST) ThrowFileError("Could not create", path, errno);
  // Another process made the file meanwhile; its file stands.
  struct stat info {};
  if (::stat(target, &info) == 0 && S_ISDIR(info.st_mode)) {
    ThrowFileError("Could not create", path, EISDIR);
  }
  return false;
}

}  // namespace tolvarine

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/folder_open.h"
#include "platform/system_calls.h"

namespace tolvarine {

namespace {

// Why a file that is not a regular file is not read, in the system's words
// where it has them.
std::string NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "Is a character device, not a regular file";
  if (S_ISBLK(mode)) return "Is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
  return "Not a regular file";
}

}  // namespace

bool FileExists(const std::string& path) noexcept {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) noexcept {
  if (path.empty()) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // A path longer than the system takes as a whole: the files in it can
  // still be written, relative to the open folder.
  if (errno != ENAMETOOLONG) return false;
  return UniqueFd(OpenFolder(path, O_PATH | O_DIRECTORY | O_CLOEXEC)).valid();
}

std::uintmax_t FileLength(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ThrowFileError("Could not examine", path, errno);
  return static_cast<std::uintmax_t>(info.st_size);
}

std::string ReadAllBytes(const std::string& path, FileIdentity* identity) {
  InputFile file(path);
  // A file that grows while it is read is not read past the size it had.
  file.SetReadLimit(file.SizeAtOpen());
  if (identity != nullptr) *identity = file.Identity();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    size_t n = file.Read(buffer, sizeof buffer);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

std::u16string ReadAllText(const std::string& path, Encoding encoding) {
  return DecodeText(ReadAllBytes(path), encoding);
}

void WriteAllBytes(const std::string& path, std::string_view bytes) { ReplaceFile(path, bytes); }

void WriteAllText(const std::string& path, std::u16string_view text, Encoding encoding,
                  const std::vector<ProtectedFile>& keep) {
  ReplaceFile(path, EncodeText(text, encoding), {.same_as = nullptr, .protected_files = keep});
}

bool WriteAllTextIfAbsent(const std::string& path, std::u16string_view text, Encoding encoding) {
  return CreateFileIfAbsent(path, EncodeText(text, encoding));
}

void CopyFileOverwrite(const std::string& from, const std::string& to,
                       const std::vector<ProtectedFile>& keep) {
  FileIdentity source;
  std::string bytes = ReadAllBytes(from, &source);
  ReplaceFile(to, bytes, {.same_as = &source, .protected_files = keep});
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path) noexcept {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

std::string ExecutablePath() {
  // Read once: a program renamed over this one while it runs makes the
  // system name this one "<path> (deleted)", and the program's own name in
  // its folder must still be known as the program's.
  static const std::string path = [] {
    std::string link;
    if (int error = ReadLinkAt(AT_FDCWD, "/proc/self/exe", &link); error != 0) {
      throw std::runtime_error(SystemErrorMessage("Could not locate the executable", error));
    }
    return link;
  }();
  return path;
}

std::string ExecutableDirectory() {
  std::string path = ExecutablePath();
  return path.substr(0, path.rfind(kPathSeparator) + 1);
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Opening a FIFO without O_NONBLOCK waits for a writer; with it, the open
  // returns at once and the check below refuses the FIFO. A lease on the
  // file is waited out as a blocking open would.
  int fd = OpenAtWaitingOutLease(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowFileError("Could not open", path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    ThrowFileError("Could not open", path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error(QuotedPath("Could not open", path) + ": " +
                             NotRegularReason(info.st_mode));
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_at_open_ = static_cast<std::uintmax_t>(info.st_size);
  identity_ = IdentityOf(info);
}

InputFile::~InputFile() { Close(); }

size_t InputFile::Read(char* buffer, size_t size) {
  if (fd_ < 0) throw std::runtime_error(QuotedPath("Cannot read closed stream", path_));
  if (size == 0) return 0;
  if (buffer_begin_ == buffer_end_) {
    if (size >= kBufferSize) return ReadFromFile(buffer, size);
    buffer_begin_ = 0;
    buffer_end_ = ReadFromFile(buffer_, kBufferSize);
  }
  // buffer_end_ never exceeds kBufferSize; saying so keeps GCC's -O3 bounds
  // analysis from inventing a copy past the buffer.
  size_t n = std::min({size, buffer_end_ - buffer_begin_, kBufferSize - buffer_begin_});
  std::memcpy(buffer, buffer_ + buffer_begin_, n);
  buffer_begin_ += n;
  return n;
}

size_t InputFile::ReadFromFile(char* buffer, size_t size) {
  // One byte past the limit tells a file that holds more from one that ends
  // there.
  if (read_from_file_ > read_limit_) ThrowLimitExceeded();
  if (std::uintmax_t room = read_limit_ - read_from_file_; room < size) {
    size = static_cast<size_t>(room) + 1;
  }
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      read_from_file_ += static_cast<std::uintmax_t>(n);
      if (read_from_file_ > read_limit_) ThrowLimitExceeded();
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) ThrowFileError("Could not read", path_, errno);
  }
}

void InputFile::ThrowLimitExceeded() const {
  throw ReadLimitExceeded(QuotedPath("Could not read", path_) + ": The file grew past " +
                          std::to_string(read_limit_) + " bytes while it was read");
}

void InputFile::Close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace tolvarine

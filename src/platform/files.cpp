#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/temporary_file.h"

namespace tolvarine {

namespace {

std::string Quoted(std::string_view what, const std::string& path) {
  return std::string(what) + " '" + path + "'";
}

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

std::string SystemErrorMessage(std::string_view what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

void ThrowFileError(std::string_view what, const std::string& path, int error_number) {
  std::string message = SystemErrorMessage(Quoted(what, path), error_number);
  if (error_number == ENOENT) throw FileNotFoundError(message);
  throw std::runtime_error(message);
}

bool FileExists(const std::string& path) noexcept {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) noexcept {
  if (path.empty()) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

void WriteAllText(const std::string& path, std::u16string_view text, Encoding encoding) {
  ReplaceFile(path, EncodeText(text, encoding));
}

bool WriteAllTextIfAbsent(const std::string& path, std::u16string_view text, Encoding encoding) {
  return CreateFileIfAbsent(path, EncodeText(text, encoding));
}

void CopyFileOverwrite(const std::string& from, const std::string& to) {
  FileIdentity source;
  std::string bytes = ReadAllBytes(from, &source);
  ReplaceFile(to, bytes, &source);
}

void PrepareFileWrites() {
  ::signal(SIGXFSZ, SIG_IGN);
  InstallTemporaryFileCleanup();
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) throw std::runtime_error(SystemErrorMessage("Could not locate the executable", errno));
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(n));
      return path.substr(0, path.rfind(kPathSeparator) + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string JoinPath(std::string_view a, std::string_view b) {
  std::string joined(a);
  if (!joined.empty() && joined.back() != kPathSeparator) joined.push_back(kPathSeparator);
  joined.append(b);
  return joined;
}

std::string GetFullPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != kPathSeparator) {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) {
        throw std::runtime_error(SystemErrorMessage("Could not read the working directory", errno));
      }
      buffer.resize(buffer.size() * 2);
    }
    absolute = JoinPath(buffer.data(), path);
  }
  bool trailing = absolute.size() > 1 && absolute.back() == kPathSeparator;
  std::vector<std::string_view> parts;
  std::string_view rest(absolute);
  while (!rest.empty()) {
    size_t end = rest.find(kPathSeparator);
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full;
  for (std::string_view part : parts) {
    full.push_back(kPathSeparator);
    full.append(part);
  }
  if (full.empty() || trailing) full.push_back(kPathSeparator);
  return full;
}

std::string GetDirectoryName(const std::string& path) {
  size_t last = path.rfind(kPathSeparator);
  if (last == std::string::npos) return {};
  if (path.find_first_not_of(kPathSeparator) == std::string::npos) return {};  // a root
  size_t end = path.find_last_not_of(kPathSeparator, last);
  if (end == std::string::npos) return std::string(1, kPathSeparator);
  return path.substr(0, end + 1);
}

std::string GetFileName(std::string_view path) {
  size_t last = path.rfind(kPathSeparator);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

InputFile::InputFile(const std::string& path) : path_(path) {
  // Opening a FIFO without O_NONBLOCK waits for a writer; with it, the open
  // returns at once and the check below refuses the FIFO.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowFileError("Could not open", path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    ThrowFileError("Could not open", path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error(Quoted("Could not open", path) + ": " + NotRegularReason(info.st_mode));
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_at_open_ = static_cast<std::uintmax_t>(info.st_size);
  identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

InputFile::~InputFile() { Close(); }

size_t InputFile::Read(char* buffer, size_t size) {
  if (fd_ < 0) throw std::runtime_error(Quoted("Cannot read closed stream", path_));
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
  throw ReadLimitExceeded(Quoted("Could not read", path_) + ": The file grew past " +
                          std::to_string(read_limit_) + " bytes while it was read");
}

void InputFile::Close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace tolvarine

#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tolvarine {

namespace {

std::string Quoted(std::string_view what, const std::string& path) {
  return std::string(what) + " '" + path + "'";
}

[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& path,
                                   int error_number) {
  std::string message = SystemErrorMessage(Quoted(what, path), error_number);
  if (error_number == ENOENT) throw FileNotFoundError(message);
  throw std::runtime_error(message);
}

int OpenOrThrow(const std::string& path, int flags, std::string_view what) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowSystemError(what, path, errno);
  return fd;
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { ::close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

void WriteAllOrThrow(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("Could not write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CloseOrThrow(int fd, const std::string& path) {
  // A full disk or an I/O error may only show when the file is closed.
  if (::close(fd) != 0 && errno != EINTR) ThrowSystemError("Could not write", path, errno);
}

}  // namespace

std::string SystemErrorMessage(std::string_view what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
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
  if (::stat(path.c_str(), &info) != 0) ThrowSystemError("Could not examine", path, errno);
  return static_cast<std::uintmax_t>(info.st_size);
}

std::string ReadAllBytes(const std::string& path) {
  InputFile file(path);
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

void WriteAllBytes(const std::string& path, std::string_view bytes) {
  int fd = OpenOrThrow(path, O_WRONLY | O_CREAT | O_TRUNC, "Could not create");
  try {
    WriteAllOrThrow(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  CloseOrThrow(fd, path);
}

void WriteAllText(const std::string& path, std::u16string_view text, Encoding encoding) {
  WriteAllBytes(path, EncodeText(text, encoding));
}

void CopyFileOverwrite(const std::string& from, const std::string& to) {
  int in = OpenOrThrow(from, O_RDONLY, "Could not open");
  FdCloser in_closer(in);
  int out = OpenOrThrow(to, O_WRONLY | O_CREAT | O_TRUNC, "Could not create");
  try {
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowSystemError("Could not read", from, errno);
      }
      if (n == 0) break;
      WriteAllOrThrow(out, std::string_view(buffer, static_cast<size_t>(n)), to);
    }
  } catch (...) {
    ::close(out);
    throw;
  }
  CloseOrThrow(out, to);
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

InputFile::InputFile(const std::string& path)
    : fd_(OpenOrThrow(path, O_RDONLY, "Could not open")), path_(path) {}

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
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) ThrowSystemError("Could not read", path_, errno);
  }
}

void InputFile::Close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace tolvarine

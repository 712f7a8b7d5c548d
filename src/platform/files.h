#ifndef TOLVARINE_PLATFORM_FILES_H_
#define TOLVARINE_PLATFORM_FILES_H_

// File-system access and textual path handling. Paths are the bytes the user
// typed; nothing here re-encodes them. Operations that can fail throw
// std::runtime_error (or FileNotFoundError) carrying a one-line message.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tolvarine {

// Raised when a file that must exist does not.
class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr char kPathSeparator = '/';

// Never fails: a directory, an empty path or a path that cannot be examined
// counts as no file.
bool FileExists(const std::string& path) noexcept;
bool DirectoryExists(const std::string& path) noexcept;

// Size in bytes; throws when the file cannot be examined.
std::uintmax_t FileLength(const std::string& path);

std::string ReadAllBytes(const std::string& path);

// Reads a whole file and decodes it (see DecodeText).
std::u16string ReadAllText(const std::string& path, Encoding encoding);

// Creates or truncates `path` and writes the bytes.
void WriteAllBytes(const std::string& path, std::string_view bytes);

// Writes a whole text in `encoding`, its byte-order mark first where it has one.
void WriteAllText(const std::string& path, std::u16string_view text, Encoding encoding);

// Copies byte for byte, replacing an existing file at `to`.
void CopyFileOverwrite(const std::string& from, const std::string& to);

// The directory that holds the running executable, with a trailing separator.
std::string ExecutableDirectory();

// `a`, one separator, `b` (no separator added when `a` is empty or ends in one).
std::string JoinPath(std::string_view a, std::string_view b);

// Resolves `path` against the working directory: textual, "." and ".."
// resolved and separators collapsed, without consulting the file system. A
// trailing separator is kept.
std::string GetFullPath(const std::string& path);

// The part before the last separator ("/" for a file in the root), or the
// empty text when there is none (a root, or a bare file name).
std::string GetDirectoryName(const std::string& path);

// The text after the last separator, or the whole path when it has none.
std::string GetFileName(std::string_view path);

// "<what>: <system message>" for an OS error number.
std::string SystemErrorMessage(std::string_view what, int error_number);

// A read-only byte stream over an existing file, read through a buffer of
// kBufferSize bytes. Closing twice does nothing.
class InputFile {
 public:
  static constexpr size_t kBufferSize = 4096;

  explicit InputFile(const std::string& path);  // throws when it cannot be opened
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `size` bytes; 0 at the end of the file. Throws on a read error
  // or when the stream is closed. Small reads are served from the buffer;
  // a read of at least kBufferSize bytes, with the buffer empty, goes
  // straight to the file.
  size_t Read(char* buffer, size_t size);
  void Close() noexcept;
  bool IsOpen() const { return fd_ >= 0; }

 private:
  size_t ReadFromFile(char* buffer, size_t size);

  int fd_ = -1;
  std::string path_;
  char buffer_[kBufferSize];
  size_t buffer_begin_ = 0;  // buffer_[buffer_begin_, buffer_end_) is unread
  size_t buffer_end_ = 0;
};

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FILES_H_

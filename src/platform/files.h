#ifndef TOLVARINE_PLATFORM_FILES_H_
#define TOLVARINE_PLATFORM_FILES_H_

// File-system access. Paths are the bytes the user typed; nothing here
// re-encodes them. Operations that can fail throw
// std::runtime_error (or FileNotFoundError) carrying a one-line message.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_replacement.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tolvarine {

// Raised when a stream holds more bytes than its reader allows
// (InputFile::SetReadLimit).
class ReadLimitExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Never fails: a directory, an empty path or a path that cannot be examined
// counts as no file.
bool FileExists(const std::string& path) noexcept;
bool DirectoryExists(const std::string& path) noexcept;

// Size in bytes; throws when the file cannot be examined.
std::uintmax_t FileLength(const std::string& path);

// The bytes of a regular file, no more than its size when it was opened
// (see InputFile for what is refused). `identity`, when given, receives the
// file's identity.
std::string ReadAllBytes(const std::string& path, FileIdentity* identity = nullptr);

// Reads a whole file and decodes it (see DecodeText).
std::u16string ReadAllText(const std::string& path, Encoding encoding);

// Replaces the content of the file at `path` with the bytes (see ReplaceFile).
void WriteAllBytes(const std::string& path, std::string_view bytes);

// Writes a whole text in `encoding`, its byte-order mark first where it has
// one, never over one of `keep` (see ReplaceFile).
void WriteAllText(const std::string& path, std::u16string_view text, Encoding encoding,
                  const std::vector<ProtectedFile>& keep = {});

// Writes a whole text as WriteAllText does, but only where no file of that
// name exists, also when one appears while the text is written; false when a
// file was already there and was kept (see CreateFileIfAbsent).
bool WriteAllTextIfAbsent(const std::string& path, std::u16string_view text, Encoding encoding);

// Copies byte for byte, replacing the content of an existing file at `to`,
// never one of `keep`. A `to` that names `from` itself, by whatever path,
// keeps its bytes.
void CopyFileOverwrite(const std::string& from, const std::string& to,
                       const std::vector<ProtectedFile>& keep = {});

// The identity of the file that `path` names (links followed), or nothing
// where there is none or it cannot be examined.
std::optional<FileIdentity> IdentityOfFile(const std::string& path) noexcept;

// The path of the running executable, as it was when first asked for.
std::string ExecutablePath();

// The directory that holds the running executable, with a trailing separator.
std::string ExecutableDirectory();

// A read-only byte stream over an existing regular file, read through a
// buffer of kBufferSize bytes. Closing twice does nothing.
class InputFile {
 public:
  static constexpr size_t kBufferSize = 4096;

  // Throws when the file cannot be opened, and when it is not a regular file
  // ("Could not open '<path>': Is a FIFO, not a regular file"): a FIFO or a
  // device is never waited on nor read.
  explicit InputFile(const std::string& path);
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

  // From now on, a read that would take the bytes read from the file past
  // `limit` in all throws ReadLimitExceeded instead; no more than one byte
  // past the limit is ever read, so memory stays bounded however the file
  // grows.
  void SetReadLimit(std::uintmax_t limit) { read_limit_ = limit; }

  // The size and identity of the file when it was opened.
  std::uintmax_t SizeAtOpen() const { return size_at_open_; }
  const FileIdentity& Identity() const { return identity_; }

 private:
  size_t ReadFromFile(char* buffer, size_t size);
  [[noreturn]] void ThrowLimitExceeded() const;

  int fd_ = -1;
  std::string path_;
  std::uintmax_t size_at_open_ = 0;
  FileIdentity identity_;
  std::uintmax_t read_limit_ = UINTMAX_MAX;
  std::uintmax_t read_from_file_ = 0;
  char buffer_[kBufferSize];
  size_t buffer_begin_ = 0;  // buffer_[buffer_begin_, buffer_end_) is unread
  size_t buffer_end_ = 0;
};

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FILES_H_

#ifndef TOLVARINE_PLATFORM_TEMPORARY_FILE_H_
#define TOLVARINE_PLATFORM_TEMPORARY_FILE_H_

// A new file beside a destination that is written first and then put in
// place, so a destination is replaced whole or not at all. Until it is put in
// place it is removed on every failure path and, once
// InstallTemporaryFileCleanup has run, when SIGINT, SIGTERM or SIGHUP ends the
// process.

#include <string>
#include <string_view>
#include <utility>

namespace tolvarine {

class TemporaryFile {
 public:
  // The name that every temporary file begins with.
  static constexpr std::string_view kNamePrefix = ".tolvarine-";

  // `path` is the destination as the caller gave it, for messages.
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile();  // removes the file unless it was put in place
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates an empty file named kNamePrefix and random letters in `folder`
  // (the working directory when empty), open for writing, with the
  // permission bits 0666 less the umask. Returns 0, or the errno of the
  // failure, so the caller can choose what to do instead.
  int Create(const std::string& folder);

  int fd() const { return fd_; }

  // Flushes what was written through fd() to stable storage and closes the
  // file. Throws "Could not write '<path>': <reason>".
  void FlushAndClose();

  // Runs `put_in_place` (a rename or link of the file that returns 0 or -1 with
  // errno), with the signals that remove the file held back, and stops
  // treating the file as temporary when it succeeds; on failure the file is
  // still removed. Returns put_in_place's result with its errno.
  int PutInPlace(int (*put_in_place)(const char* from, const char* to), const char* to);

 private:
  void Remove() noexcept;

  int fd_ = -1;
  std::string name_;  // empty until the file is created
  std::string path_;  // the destination as the caller gave it, for messages
  bool placed_ = false;
};

// Installs the handlers that remove a pending temporary file on SIGINT,
// SIGTERM and SIGHUP, each only where the signal is not ignored, and then end
// the process by the signal as it would have ended without them.
void InstallTemporaryFileCleanup();

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_TEMPORARY_FILE_H_

#ifndef TOLVARINE_PLATFORM_TEMPORARY_FILE_H_
#define TOLVARINE_PLATFORM_TEMPORARY_FILE_H_

// A new file in a destination's folder that is written first and then put in
// place, so a destination is replaced whole or not at all. Until it is put in
// place it is removed on every failure path and, once
// InstallTemporaryFileCleanup has run, when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// ends the process.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

namespace tolvarine {

class TemporaryFile {
 public:
  // The name that every temporary file begins with.
  static constexpr std::string_view kNamePrefix = ".tolvarine-";

  // A rename or link of `from` to `to`, both in `folder`, that returns 0, or
  // -1 with errno.
  using PutFunction = int (*)(int folder, const char* from, const char* to);

  // `path` is the destination as the caller gave it, for messages.
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile();  // removes the file unless it was put in place
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates an empty file named kNamePrefix and random letters in the folder
  // open as `folder` (which must stay open while this object lives), for
  // writing, with `mode` as a plain create would apply it (through the umask
  // or the folder's default ACL). Returns 0, or the errno of the failure, so
  // the caller can choose what to do instead.
  int Create(int folder, mode_t mode);

  int fd() const { return fd_; }

  // Flushes what was written through fd() to stable storage and closes the
  // file. Throws "Could not write '<path>': <reason>".
  void FlushAndClose();

  // Runs `put` on the file and `to`, with the signals that remove the file
  // held back, and stops treating the file as temporary when it succeeds; on
  // failure the file is still removed later. Returns put's result with its
  // errno.
  int PutInPlace(PutFunction put, const char* to);

  // Removes the file now, as when it is given up for another way of writing.
  void Discard() noexcept;

 private:
  int folder_ = -1;
  int fd_ = -1;
  std::string name_;  // empty until the file is created; a name in folder_
  std::string path_;  // the destination as the caller gave it, for messages
  bool placed_ = false;
};

// Installs the handlers that remove a pending temporary file on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, each only where the signal is not ignored, and
// then end the process by the signal as it would have ended without them.
void InstallTemporaryFileCleanup();

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_TEMPORARY_FILE_H_

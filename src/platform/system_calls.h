#ifndef TOLVARINE_PLATFORM_SYSTEM_CALLS_H_
#define TOLVARINE_PLATFORM_SYSTEM_CALLS_H_

// The loops that every file and stream operation would otherwise repeat: a
// call interrupted by a signal is made again, and a descriptor that cannot
// take bytes yet is waited on. Nothing here throws; failures come back as an
// errno value.

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace tolvarine {

// openat(2), made again while a signal interrupts it. Returns the descriptor,
// or -1 with errno set.
int OpenAt(int folder, const char* name, int flags, mode_t mode = 0);

// OpenAt with O_NONBLOCK in `flags`, which keeps a FIFO from being waited
// on, but waits out a lease as a blocking open would: a regular file that
// another process holds a lease on refuses a non-blocking open with
// EWOULDBLOCK until the holder gives the lease up, and the system breaks it
// by force after /proc/sys/fs/lease-break-time seconds. Tried again until
// then; a FIFO or device that answers EWOULDBLOCK fails at once.
int OpenAtWaitingOutLease(int folder, const char* name, int flags, mode_t mode = 0);

// The text of the symbolic link `name` in `folder` (AT_FDCWD: the working
// directory), however long, in `link`. Returns 0, or the errno of the failure.
int ReadLinkAt(int folder, const char* name, std::string* link);

// What writes bytes: ::write, or a stand-in in tests.
using WriteFunction = ssize_t (*)(int fd, const void* bytes, size_t size);

// Writes every byte to `fd`. A write interrupted by a signal is made again;
// while the descriptor cannot take bytes yet (EAGAIN on a non-blocking one),
// it is waited on with poll, and its flags stay as the caller set them.
// Returns 0, or the errno of the write that failed; a write that takes no
// bytes at all fails as EIO rather than being tried for ever.
int WriteFully(int fd, std::string_view bytes, WriteFunction write = ::write);

// Closes `fd`. Returns 0, or the errno of a failure that may mean lost data
// (an interrupted close has still closed the descriptor and counts as done).
int CloseDescriptor(int fd);

// Owns one descriptor and closes it when it goes; -1 holds none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) CloseDescriptor(Release());
  }

 private:
  int fd_ = -1;
};

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_SYSTEM_CALLS_H_

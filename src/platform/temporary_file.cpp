#include "platform/temporary_file.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os_error.h"
#include "platform/system_call_table.h"
#include "platform/system_calls.h"

namespace tolvarine {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kNameAttempts = 100;
constexpr size_t kRandomLetters = 10;

// The one temporary file being written, for the signal handler: its folder's
// descriptor and its name in a buffer that exists from the start, since a
// handler may not allocate. The flag is set only while both are whole.
char g_pending_name[64];
int g_pending_folder = -1;
volatile sig_atomic_t g_has_pending = 0;

extern "C" void RemovePendingAndEnd(int signal_number) {
  if (g_has_pending) ::unlinkat(g_pending_folder, g_pending_name, 0);
  // SA_RESETHAND has put back the default action; the signal raised here is
  // delivered as the handler returns and ends the process with its own status.
  ::raise(signal_number);
}

// Holds back the cleanup signals while a temporary file appears, disappears or
// is put in place, so the handler never sees a name half-way through a change.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal_number : kCleanupSignals) ::sigaddset(&set, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~CleanupSignalsBlocked() {
    int saved = errno;
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void SetPending(int folder, const std::string& name) {
  std::memcpy(g_pending_name, name.c_str(), name.size() + 1);
  g_pending_folder = folder;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_has_pending = 1;
}

void ClearPending() {
  g_has_pending = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Letters that make a name no other process is likely to pick at the same
// moment; O_EXCL settles the rest.
std::string RandomLetters() {
  static uint64_t counter = 0;
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
  // splitmix64's finaliser spreads every input bit over the whole word.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  x ^= x >> 31;
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  for (size_t i = 0; i < kRandomLetters; ++i) {
    letters.push_back(kLetters[x % 36]);
    x /= 36;
  }
  return letters;
}

}  // namespace

int TemporaryFile::Create(int folder, mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = std::string(kNamePrefix) + RandomLetters();
    static_assert(kNamePrefix.size() + kRandomLetters < sizeof g_pending_name);
    CleanupSignalsBlocked blocked;
    int fd = OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
    if (fd >= 0) {
      SetPending(folder, name);
      folder_ = folder;
      fd_ = fd;
      name_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) CloseDescriptor(fd_);
  if (!name_.empty() && !placed_) Discard();
}

void TemporaryFile::Discard() noexcept {
  if (name_.empty() || placed_) return;
  CleanupSignalsBlocked blocked;
  SystemCalls().unlinkat(folder_, name_.c_str(), 0);
  ClearPending();
  name_.clear();
}

void TemporaryFile::FlushAndClose() {
  // Only bytes on stable storage may replace the old file: after a crash the
  // destination holds either its old bytes or the whole new ones.
  if (SystemCalls().fdatasync(fd_) != 0 && errno != EINVAL) {
    ThrowFileError("Could not write", path_, errno);
  }
  int fd = fd_;
  fd_ = -1;
  if (int error = CloseDescriptor(fd); error != 0) ThrowFileError("Could not write", path_, error);
}

int TemporaryFile::PutInPlace(PutFunction put, const char* to) {
  CleanupSignalsBlocked blocked;
  int result = put(folder_, name_.c_str(), to);
  if (result == 0) {
    placed_ = true;
    ClearPending();
  }
  return result;
}

void InstallTemporaryFileCleanup() {
  for (int signal_number : kCleanupSignals) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemovePendingAndEnd;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace tolvarine

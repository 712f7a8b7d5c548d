#ifndef TOLVARINE_PLATFORM_SYSTEM_CALL_TABLE_H_
#define TOLVARINE_PLATFORM_SYSTEM_CALL_TABLE_H_

// The system calls whose failure decides how a file is written, reached
// through one table so that a test can make any one of them fail and see
// that the failure is handled. The program never changes the table.

#include <sys/types.h>

namespace tolvarine {

struct SystemCallTable {
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
  int (*renameat2)(int from_folder, const char* from, int to_folder, const char* to,
                   unsigned int flags);
  int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
  int (*unlinkat)(int folder, const char* name, int flags);
};

// The table in use: the real calls unless a test has swapped an entry.
SystemCallTable& SystemCalls();

// The real calls.
SystemCallTable RealSystemCalls();

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_SYSTEM_CALL_TABLE_H_

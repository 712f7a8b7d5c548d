/*
 * Builds the table of real system-call pointers and keeps one static copy that callers, and tests
 * swapping entries, share by reference.
 */
#include "platform/system_call_table.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

SystemCallTable RealSystemCalls() {
  return {
      // openat is variadic; the table's entry always passes the mode.
      .openat = [](int folder, const char* name, int flags, mode_t mode) {
        return ::openat(folder, name, flags, mode);
      },
      .fchmod = ::fchmod,
      .fchown = ::fchown,
      .fsync = ::fsync,
      .fdatasync = ::fdatasync,
      .renameat = ::renameat,
      .renameat2 = ::renameat2,
      .linkat = ::linkat,
      .unlinkat = ::unlinkat,
  };
}

SystemCallTable& SystemCalls() {
  // Initialised once on first use; a swapped entry stays swapped for every later caller.
  static SystemCallTable table = RealSystemCalls();
  return table;
}

}  // namespace tolvarine

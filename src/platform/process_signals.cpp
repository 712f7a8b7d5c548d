/*
 * Sets the process's signal actions once, from the program's entry.
 */
#include "platform/process_signals.h"

#include <signal.h>

#include "platform/temporary_file.h"

namespace tolvarine {

void PrepareProcessSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  InstallTemporaryFileCleanup();
}

}  // namespace tolvarine

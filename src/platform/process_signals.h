#ifndef TOLVARINE_PLATFORM_PROCESS_SIGNALS_H_
#define TOLVARINE_PLATFORM_PROCESS_SIGNALS_H_

namespace tolvarine {

// Sets the process-wide signal actions of a run, once, from the program's
// entry: a reader that goes away gives EPIPE instead of ending the process
// (SIGPIPE ignored), a file-size limit fails the write that meets it instead
// of ending the process (SIGXFSZ ignored), and SIGINT, SIGTERM, SIGHUP and
// SIGQUIT remove a temporary file still being written before they end the
// process as they would have without it.
void PrepareProcessSignals();

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_PROCESS_SIGNALS_H_

#ifndef TOLVARINE_TESTS_SUPPORT_PROCESS_RUNNER_H_
#define TOLVARINE_TESTS_SUPPORT_PROCESS_RUNNER_H_

#include <string>
#include <vector>

namespace tolvarine::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_code = -1;    // the exit status, or -1 when killed by a signal
  int term_signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;  // killed for running past ProcessOptions::timeout_ms
};

enum class StdoutMode {
  kPipe,          // captured in ProcessResult::out
  kClosed,        // the child starts without a standard output
  kReaderGone,    // a pipe whose read end is closed before the child starts
  // Like kPipe, but the child's end is non-blocking, as some launchers hand
  // their pipes over.
  kNonBlockingPipe,
  kFile,          // ProcessOptions::stdout_file, created or truncated
};

struct ProcessOptions {
  std::string working_directory;  // empty: the test's own
  StdoutMode stdout_mode = StdoutMode::kPipe;
  std::string stdout_file = {};  // for StdoutMode::kFile
  // Above 0: the child is killed (SIGKILL) when it has not ended by then, so
  // a test of something that might wait forever cannot hang.
  int timeout_ms = 0;
  // At 0 or above: the child's file-size limit in bytes (RLIMIT_FSIZE), as
  // `ulimit -f` sets it.
  long long file_size_limit = -1;
};

// Runs `program` with `args` (not including the program itself) and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// Copies the built Tolvarine and its data folder into `directory` and returns
// the path of the copy, so the test owns the folder the program looks beside.
std::string CopyProgramInto(const std::string& directory);

// The folder of shared CIF test files written by others: the cif/ folder of
// TOLVARINE_SHARED_TESTDATA from the environment where that is set, and of
// the folder the build was configured with otherwise. Looked for at each
// call; where it is missing, says on standard output where it looked and
// returns empty (tests then skip with GTEST_SKIP).
std::string SharedCifDirectory();

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_PROCESS_RUNNER_H_

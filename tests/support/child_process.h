#ifndef TOLVARINE_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TOLVARINE_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <string>
#include <vector>

#include "support/process_runner.h"

namespace tolvarine::testing {

// A running child with its standard output and error on pipes, read as the
// output arrives, the way a supervising application follows the program.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const ProcessOptions& options = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to `timeout_ms` for output and appends what arrived to `out`
  // and `err`. Returns false once both pipes are closed.
  bool ReadSome(int timeout_ms);
  // True while the child has not exited (does not reap it).
  bool IsRunning();
  // Closes our end of the child's standard output, as a reader that goes away.
  void CloseStdoutReader();
  // Reads everything that is left, reaps the child and gives the result; a
  // child still running past ProcessOptions::timeout_ms is killed first.
  ProcessResult Finish();

  std::string out;
  std::string err;

 private:
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  int timeout_ms_ = 0;
  bool timed_out_ = false;
};

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_CHILD_PROCESS_H_

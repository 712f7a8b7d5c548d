#ifndef TOLVARINE_DRIVER_PROGRAM_H_
#define TOLVARINE_DRIVER_PROGRAM_H_

// The run driver: the one path from the command line to the exit code.

#include <string>
#include <vector>

namespace tolvarine {

class Program {
 public:
  Program() = delete;

  // Runs one job with the arguments (without the program's own path) and
  // returns its ExitCode value. Every foreseen failure is answered by one line
  // on standard error and its code.
  static int Main(const std::vector<std::string>& args);

  // The process entry: calls Main, and turns a failure that escapes it into an
  // "[ERROR] " line and a status that is no ExitCode value.
  static int Entry(int argc, char** argv);
};

}  // namespace tolvarine

#endif  // TOLVARINE_DRIVER_PROGRAM_H_

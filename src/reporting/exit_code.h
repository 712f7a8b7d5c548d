#ifndef TOLVARINE_REPORTING_EXIT_CODE_H_
#define TOLVARINE_REPORTING_EXIT_CODE_H_

#include <cstdint>

namespace tolvarine {

// The process exit codes; the exit status is the value itself.
enum class ExitCode : int32_t {
  Success = 0,
  BadArguments = 1,
  InvalidEnum = 2,
  InputFileNotFound = 3,
  InputFileInvalid = 4,
  OutputDirNotWritable = 5,
  SimulatedError = 100,
};

// The exit status of a failure that escaped the run: none of the codes above.
inline constexpr int kInternalFailureStatus = 70;

}  // namespace tolvarine

#endif  // TOLVARINE_REPORTING_EXIT_CODE_H_

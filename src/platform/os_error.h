#ifndef TOLVARINE_PLATFORM_OS_ERROR_H_
#define TOLVARINE_PLATFORM_OS_ERROR_H_

// The one place where an OS error number becomes a message.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvarine {

// Raised when a file that must exist does not.
class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<what>: <system message>" for an OS error number.
std::string SystemErrorMessage(std::string_view what, int error_number);

// "<what> '<path>'", the start of every message about a file.
std::string QuotedPath(std::string_view what, const std::string& path);

// Throws "<what> '<path>': <system message>", as FileNotFoundError for ENOENT
// and std::runtime_error otherwise.
[[noreturn]] void ThrowFileError(std::string_view what, const std::string& path,
                                 int error_number);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_OS_ERROR_H_

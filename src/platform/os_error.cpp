/*
 * Builds messages about files from OS error numbers and throws them, so callers can catch a
 * missing file apart from other errors.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace tolvarine {

std::string SystemErrorMessage(std::string_view what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

std::string QuotedPath(std::string_view what, const std::string& path) {
  return std::string(what) + " '" + path + "'";
}

void ThrowFileError(std::string_view what, const std::string& path, int error_number) {
  std::string message = SystemErrorMessage(QuotedPath(what, path), error_number);
  // Only ENOENT maps to FileNotFoundError.
  if (error_number == ENOENT) throw FileNotFoundError(message);
  throw std::runtime_error(message);
}

}  // namespace tolvarine

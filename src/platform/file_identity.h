#ifndef TOLVARINE_PLATFORM_FILE_IDENTITY_H_
#define TOLVARINE_PLATFORM_FILE_IDENTITY_H_

#include <sys/stat.h>

#include <cstdint>

namespace tolvarine {

// What tells two names of one file apart from two files.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_FILE_IDENTITY_H_

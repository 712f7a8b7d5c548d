#include "platform/replacement_policy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system_call_table.h"

namespace tolvarine {

namespace {

// The file flags that a user sets (chattr) and a rename would drop; the rest
// tell how the file system stores the file, and differ between an old file
// and a new one without meaning anything to the user.
constexpr unsigned kUserFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                FS_IMMUTABLE_FL | FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                                FS_DAX_FL | FS_PROJINHERIT_FL;

// A file's extended attributes (ACLs among them), by name; nothing where
// they cannot be read. A file system without them gives an empty list.
using Attributes = std::vector<std::pair<std::string, std::string>>;

std::optional<std::string> AttributeBytes(int fd, const char* name, bool list) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = list ? ::flistxattr(fd, nullptr, 0) : ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP && list) return std::string();
      return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    size = list ? ::flistxattr(fd, bytes.data(), bytes.size())
                : ::fgetxattr(fd, name, bytes.data(), bytes.size());
    if (size >= 0) {
      bytes.resize(static_cast<size_t>(size));
      return bytes;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
  }
  return std::nullopt;
}

std::optional<Attributes> AttributesOf(int fd) {
  std::optional<std::string> list = AttributeBytes(fd, nullptr, true);
  if (!list) return std::nullopt;
  Attributes attributes;
  std::string_view names(*list);
  while (!names.empty()) {
    std::string name(names.substr(0, names.find('\0')));
    names.remove_prefix(std::min(names.size(), name.size() + 1));
    if (name.empty()) continue;
    std::optional<std::string> value = AttributeBytes(fd, name.c_str(), false);
    if (!value) return std::nullopt;
    attributes.emplace_back(std::move(name), std::move(*value));
  }
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

// The user's file flags; none on a file system that has no flags.
std::optional<unsigned> FlagsOf(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return static_cast<unsigned>(flags) & kUserFlags;
  if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL) return 0u;
  return std::nullopt;
}

// Changes only what differs: a change of owner that is refused must not
// also cost the group.
bool GiveOwnerAndGroup(int fd, const struct stat& made, const struct stat& file) {
  if (made.st_uid == file.st_uid && made.st_gid == file.st_gid) return true;
  uid_t owner = made.st_uid == file.st_uid ? static_cast<uid_t>(-1) : file.st_uid;
  gid_t group = made.st_gid == file.st_gid ? static_cast<gid_t>(-1) : file.st_gid;
  return SystemCalls().fchown(fd, owner, group) == 0;
}

}  // namespace

mode_t ModeForNewContent(mode_t mode) { return mode & 07777 & ~(S_ISUID | S_ISGID); }

bool FolderAllowsRemoval(int folder) {
  struct statx info {};
  if (::statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info) != 0) return false;
  constexpr auto kNoRemoval = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  return (info.stx_attributes & kNoRemoval) == 0;
}

bool MayStandIn(const struct stat& file) { return S_ISREG(file.st_mode) && file.st_nlink == 1; }

bool MakeStandIn(int stand_in, int file_fd, const struct stat& file) {
  struct stat made {};
  if (::fstat(stand_in, &made) != 0 || !GiveOwnerAndGroup(stand_in, made, file)) return false;
  // After the owner, since a change of owner clears set-ID bits.
  const mode_t mode = ModeForNewContent(file.st_mode);
  if (SystemCalls().fchmod(stand_in, mode) != 0 || ::fstat(stand_in, &made) != 0) return false;
  if ((made.st_mode & 07777) != mode || made.st_uid != file.st_uid ||
      made.st_gid != file.st_gid) {
    return false;
  }
  std::optional<unsigned> old_flags = FlagsOf(file_fd);
  std::optional<unsigned> new_flags = FlagsOf(stand_in);
  if (!old_flags || !new_flags || *old_flags != *new_flags) return false;
  std::optional<Attributes> old_attributes = AttributesOf(file_fd);
  std::optional<Attributes> new_attributes = AttributesOf(stand_in);
  return old_attributes && new_attributes && *old_attributes == *new_attributes;
}

}  // namespace tolvarine

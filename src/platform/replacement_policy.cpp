#include "platform/replacement_policy.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace tolvarine {

namespace {

// Labels that the system puts on every new file by itself, so a new file
// has its own and nothing is lost with the old one's.
constexpr std::string_view kSystemLabels[] = {"security.selinux", "security.SMACK64",
                                              "security.apparmor"};

bool IsPrivileged() { return ::geteuid() == 0; }

bool MayGiveGroup(gid_t group) {
  if (group == ::getegid() || IsPrivileged()) return true;
  int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = ::getgroups(count, groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) !=
                          groups.begin() + count;
}

// Whether the file carries an extended attribute (an ACL is one) that a new
// file would not have. Where the list cannot be read, it may.
bool HasOwnAttributes(int fd) {
  ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) return errno != ENOTSUP;
  std::vector<char> names(static_cast<size_t>(size) + 1);
  size = ::flistxattr(fd, names.data(), names.size() - 1);
  if (size < 0) return true;
  std::string_view list(names.data(), static_cast<size_t>(size));
  while (!list.empty()) {
    std::string_view name = list.substr(0, list.find('\0'));
    list.remove_prefix(std::min(list.size(), name.size() + 1));
    if (name.empty()) continue;
    if (std::find(std::begin(kSystemLabels), std::end(kSystemLabels), name) ==
        std::end(kSystemLabels)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool RenameKeepsAllButBytes(const struct stat& file, int fd) {
  if (file.st_nlink != 1) return false;  // the other names would keep the old bytes
  if ((file.st_mode & (S_ISUID | S_ISGID)) != 0) return false;
  if (file.st_uid != ::geteuid() && !IsPrivileged()) return false;
  if (!MayGiveGroup(file.st_gid)) return false;
  return !HasOwnAttributes(fd);
}

bool GiveOwnerAndGroup(int fd, const struct stat& made, const struct stat& file) {
  if (made.st_uid == file.st_uid && made.st_gid == file.st_gid) return true;
  uid_t owner = made.st_uid == file.st_uid ? static_cast<uid_t>(-1) : file.st_uid;
  gid_t group = made.st_gid == file.st_gid ? static_cast<gid_t>(-1) : file.st_gid;
  return ::fchown(fd, owner, group) == 0;
}

}  // namespace tolvarine

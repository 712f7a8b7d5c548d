// Which way an existing file is replaced shows in what stays of it: a file
// written in place keeps its inode, links, owner, group and attributes; a
// file renamed over has a new inode but the old owner, group and mode.

#include "platform/replacement_policy.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/system_call_table.h"
#include "support/file_checks.h"
#include "support/scratch_dir.h"
#include "support/swapped_system_calls.h"

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ExpectNoTemporaryFile;
using testing::FailureOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::StatOf;
using testing::WriteFileBytes;

// An ACL in the kernel's extended-attribute form: a version word, then
// (tag, permissions, id) entries in tag order.
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclGroup = 0x04, kAclMask = 0x10,
                   kAclOthers = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;
struct AclEntry {
  uint16_t tag;
  uint16_t permissions;
  uint32_t id;
};

std::string Acl(const std::vector<AclEntry>& entries) {
  std::string acl;
  auto put16 = [&acl](uint16_t v) {
    acl.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v & 0xFFFF));
    put16(static_cast<uint16_t>(v >> 16));
  };
  put32(2);
  for (const AclEntry& entry : entries) put16(entry.tag), put16(entry.permissions), put32(entry.id);
  return acl;
}

// An access ACL that also lets `user` write.
std::string AccessAclGrantingUser(uint32_t user) {
  return Acl({{kAclOwner, 6, kNoId}, {kAclUser, 6, user}, {kAclGroup, 4, kNoId},
              {kAclMask, 6, kNoId}, {kAclOthers, 4, kNoId}});
}

// Adds file flags (chattr), or says why the file system takes none.
std::string SetFlags(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int current = 0;
  bool set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0 &&
             (current |= flags, ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0);
  std::string why = set ? "" : std::string("cannot set file flags here: ") + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return why;
}

int FlagsOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  EXPECT_TRUE(fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) << path;
  if (fd >= 0) ::close(fd);
  return flags;
}

// Sets an extended attribute, or says why the file system takes none.
std::string SetAttribute(const std::string& path, const char* name, const std::string& value) {
  if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0) return "";
  return std::string("cannot set ") + name + " here: " + std::strerror(errno);
}

std::string GetAttribute(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

TEST(ReplacementPolicyTest, WrittenInPlaceWhereARenameWouldLoseMore) {
  struct Case {
    std::string name;
    // Prepares `file`; returns why the case cannot run here, or empty.
    std::function<std::string(const std::string& file)> arrange;
    // Checks what must have stayed.
    std::function<void(const std::string& file)> check;
  };
  const std::vector<Case> kCases = {
      {"a second hard link",
       [](const std::string& file) {
         fs::create_hard_link(file, file + ".other");
         return std::string();
       },
       [](const std::string& file) { EXPECT_EQ(ReadFileBytes(file + ".other"), "new bytes"); }},
      {"a user extended attribute",
       [](const std::string& file) { return SetAttribute(file, "user.origin", "camera"); },
       [](const std::string& file) { EXPECT_EQ(GetAttribute(file, "user.origin"), "camera"); }},
      {"an access ACL",
       [](const std::string& file) {
         return SetAttribute(file, "system.posix_acl_access", AccessAclGrantingUser(4242));
       },
       [](const std::string& file) {
         EXPECT_EQ(GetAttribute(file, "system.posix_acl_access"), AccessAclGrantingUser(4242));
       }},
      {"file flags that a new file would not have",
       [](const std::string& file) { return SetFlags(file, FS_NODUMP_FL | FS_NOATIME_FL); },
       [](const std::string& file) {
         EXPECT_EQ(FlagsOf(file) & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
       }},
      {"synchronous writes",
       [](const std::string& file) { return SetFlags(file, FS_SYNC_FL); },
       [](const std::string& file) { EXPECT_EQ(FlagsOf(file) & FS_SYNC_FL, FS_SYNC_FL); }},
      // Where the owner cannot be given or the mode cannot be set (root
      // without CAP_FOWNER, a file system that refuses chmod), a plain write
      // still works.
      {"a refused change of owner",
       [](const std::string& file) {
         if (::chown(file.c_str(), 4321, 4321) != 0) return std::string("cannot give the file away");
         SystemCalls().fchown = [](int, uid_t, gid_t) {
           errno = EPERM;
           return -1;
         };
         return std::string();
       },
       [](const std::string& file) { EXPECT_EQ(StatOf(file).st_uid, 4321u); }},
      {"a refused change of mode",
       [](const std::string&) {
         SystemCalls().fchmod = [](int, mode_t) {
           errno = EPERM;
           return -1;
         };
         return std::string();
       },
       nullptr},
      {"a set-user-ID program with a second name",
       [](const std::string& file) {
         fs::permissions(file, fs::perms(04755));
         fs::create_hard_link(file, file + ".other");
         return std::string();
       },
       [](const std::string& file) { EXPECT_EQ(StatOf(file).st_mode & 07777, 0755u); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::SwappedSystemCalls swapped;
    ScratchDir scratch;
    const std::string file = scratch.File("out.png");
    WriteFileBytes(file, "old bytes, longer than the new");
    if (std::string why = c.arrange(file); !why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
      continue;
    }
    const ino_t inode = StatOf(file).st_ino;
    EXPECT_EQ(FailureOf([&] { ReplaceFile(file, "new bytes"); }), "");
    EXPECT_EQ(ReadFileBytes(file), "new bytes");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    if (c.check) c.check(file);
    ExpectNoTemporaryFile(scratch.path());
  }
}

// New content never runs with the privileges granted to the old, with or
// without group-execute, whichever way the file is written.
TEST(ReplacementPolicyTest, NewContentNeverKeepsASetIdBit) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  const Case kCases[] = {{04755, 0755}, {02750, 0750}, {02745, 0745}, {06711, 0711}};
  for (const Case& c : kCases) {
    for (bool linked : {false, true}) {
      SCOPED_TRACE(std::to_string(c.before) + (linked ? " with a second name" : ""));
      ScratchDir scratch;
      const std::string file = scratch.File("program");
      WriteFileBytes(file, "old bytes");
      fs::permissions(file, fs::perms(c.before));
      if (linked) fs::create_hard_link(file, scratch.File("other"));
      EXPECT_EQ(FailureOf([&] { ReplaceFile(file, "new bytes"); }), "");
      EXPECT_EQ(ReadFileBytes(file), "new bytes");
      EXPECT_EQ(StatOf(file).st_mode & 07777, c.after);
    }
  }
}

// A folder's default ACL decides the mode of a new file, as for any plain
// create: neither the umask alone nor a forced mode.
TEST(ReplacementPolicyTest, NewFilesTakeTheFolderDefaultAcl) {
  struct Case {
    std::string name;
    std::string default_acl;
    mode_t mode;              // of the new file
    std::string access_acl;   // the new file's own ACL, or empty for none
  };
  const Case kCases[] = {
      {"private to its owner", Acl({{kAclOwner, 6, kNoId}, {kAclGroup, 0, kNoId},
                                    {kAclOthers, 0, kNoId}}),
       0600, ""},
      {"a named user who may write",
       Acl({{kAclOwner, 6, kNoId}, {kAclUser, 6, 4242}, {kAclGroup, 4, kNoId},
            {kAclMask, 6, kNoId}, {kAclOthers, 0, kNoId}}),
       0660,
       Acl({{kAclOwner, 6, kNoId}, {kAclUser, 6, 4242}, {kAclGroup, 4, kNoId},
            {kAclMask, 6, kNoId}, {kAclOthers, 0, kNoId}})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string folder = scratch.File("shared");
    fs::create_directory(folder);
    if (std::string why = SetAttribute(folder, "system.posix_acl_default", c.default_acl);
        !why.empty()) {
      GTEST_SKIP() << why;
    }
    for (const char* name : {"new.txt", "again.txt"}) {
      const std::string file = folder + "/" + name;
      EXPECT_EQ(FailureOf([&] { ReplaceFile(file, "bytes"); }), "");
      EXPECT_EQ(StatOf(file).st_mode & 07777, c.mode);
      EXPECT_EQ(GetAttribute(file, "system.posix_acl_access"), c.access_acl);
    }
    // Written a second time, the file keeps what it was made with.
    const std::string file = folder + "/new.txt";
    const ino_t inode = StatOf(file).st_ino;
    EXPECT_EQ(FailureOf([&] { ReplaceFile(file, "more bytes"); }), "");
    EXPECT_EQ(ReadFileBytes(file), "more bytes");
    EXPECT_EQ(StatOf(file).st_mode & 07777, c.mode);
    EXPECT_EQ(GetAttribute(file, "system.posix_acl_access"), c.access_acl);
    EXPECT_NE(StatOf(file).st_ino, inode);  // nothing stood in the way of a rename
    ExpectNoTemporaryFile(folder);
  }
}

// Runs `body` in a child process that has become user kRunner, with group
// kRunner and the supplementary group kShared; the child's exit status
// comes back, 90 where it could not change users.
constexpr uid_t kRunner = 65533;
constexpr uid_t kOther = 65534;
constexpr gid_t kShared = 64999;

int RunAsRunner(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    gid_t groups[] = {kShared};
    if (::setgroups(1, groups) != 0 || ::setgid(kRunner) != 0 || ::setuid(kRunner) != 0) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Files that other users share: each is written by a user who is not root,
// and keeps its owner and group whichever way it is written.
TEST(ReplacementPolicyTest, SharedFilesKeepTheirOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  struct Case {
    std::string name;
    fs::perms folder_mode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool renamed;  // whether a new file took the name
  };
  const Case kCases[] = {
      {"another user's file in a sticky shared folder", fs::perms(01777), kOther, kOther, 0666,
       false},
      {"another user's group-writable file", fs::perms(0777), kOther, kShared, 0664, false},
      {"the runner's file with a group of its own", fs::perms(0777), kRunner, kShared, 0664, true},
      {"the runner's own file", fs::perms(0777), kRunner, kRunner, 0640, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    fs::permissions(scratch.path(), fs::perms(0755));
    const std::string folder = scratch.File("shared");
    fs::create_directory(folder);
    fs::permissions(folder, c.folder_mode);
    const std::string file = folder + "/out.png";
    WriteFileBytes(file, "old bytes");
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
    fs::permissions(file, fs::perms(c.mode));
    const ino_t inode = StatOf(file).st_ino;

    int status = RunAsRunner([&] {
      std::string failure = FailureOf([&] { ReplaceFile(file, "new"); });
      if (!failure.empty()) std::cerr << failure << "\n";
      return failure.empty() ? 0 : 1;
    });
    if (status == 90) GTEST_SKIP() << "cannot change users here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(file), "new");
    struct stat after = StatOf(file);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_ino != inode, c.renamed);
    ExpectNoTemporaryFile(folder);
  }
}

// A file mounted on the name, as containers mount single files, cannot be
// renamed over; it is written in place, and its source receives the bytes.
TEST(ReplacementPolicyTest, BindMountedFileIsWrittenInPlace) {
  ScratchDir scratch;
  const std::string source = scratch.File("source.txt");
  const std::string mounted = scratch.File("mounted.txt");
  WriteFileBytes(source, "source bytes");
  WriteFileBytes(mounted, "covered bytes");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A mount namespace of its own, so nothing outlives the child.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(90);
    }
    std::string failure = FailureOf([&] { ReplaceFile(mounted, "new bytes"); });
    ::_exit(failure.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "cannot bind-mount a file here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(source), "new bytes");
  EXPECT_EQ(ReadFileBytes(mounted), "covered bytes");
  ExpectNoTemporaryFile(scratch.path());
}

}  // namespace
}  // namespace tolvarine

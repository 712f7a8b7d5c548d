// Which way an existing file is replaced shows in what stays of it: a file
// written in place keeps its inode, links, owner, group and attributes; a
// file renamed over has a new inode but the old owner, group and mode.

#include "platform/replacement_policy.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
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
#include "support/file_checks.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ExpectNoTemporaryFile;
using testing::FailureOf;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::StatOf;
using testing::WriteFileBytes;

// An access ACL in the kernel's extended-attribute form: a version word, then
// (tag, permissions, id) entries in tag order. This one also lets `user`
// write.
std::string AccessAclGrantingUser(uint32_t user) {
  std::string acl;
  auto put16 = [&acl](uint16_t v) {
    acl.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(v & 0xFFFF));
    put16(static_cast<uint16_t>(v >> 16));
  };
  constexpr uint32_t kNoId = 0xFFFFFFFF;
  put32(2);
  put16(0x01), put16(6), put32(kNoId);  // owner
  put16(0x02), put16(6), put32(user);   // the named user
  put16(0x04), put16(4), put32(kNoId);  // owning group
  put16(0x10), put16(6), put32(kNoId);  // mask
  put16(0x20), put16(4), put32(kNoId);  // others
  return acl;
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
      // New content never keeps the privileges of the old.
      {"set-user-ID",
       [](const std::string& file) {
         fs::permissions(file, fs::perms(04755));
         return std::string();
       },
       [](const std::string& file) { EXPECT_EQ(StatOf(file).st_mode & 07777, 0755u); }},
      {"set-group-ID",
       [](const std::string& file) {
         fs::permissions(file, fs::perms(02750));
         return std::string();
       },
       [](const std::string& file) { EXPECT_EQ(StatOf(file).st_mode & 07777, 0750u); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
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
    c.check(file);
    ExpectNoTemporaryFile(scratch.path());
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

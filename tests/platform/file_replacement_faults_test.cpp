// Replacing a file where the system refuses or fails a step: each failed call
// is a row, made to fail through the system-call table, and each row checks
// the failure, what the file holds afterwards and that no temporary file
// stays. Then the surroundings that a plain create respects: leases,
// append-only folders and mounts that follow no links.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/files.h"
#include "platform/system_call_table.h"
#include "platform/temporary_file.h"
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

bool IsTemporaryName(const char* name) {
  return std::string_view(name).starts_with(TemporaryFile::kNamePrefix);
}

// The path a racing process writes to just before a rename, for the rows
// that need one.
std::string g_racing_path;

void RaceForTheName() { WriteFileBytes(g_racing_path, "{\"theirs\": 1}"); }

TEST(FileReplacementFaultsTest, FailedCallsKeepTheOldBytesOrFailLoudly) {
  struct Case {
    std::string name;
    bool existing;  // an old file is there
    std::function<void()> swap;
    std::string failure;  // "{path}" for the path; empty: written
    std::string after;    // the file's bytes afterwards; empty: no file
    bool same_inode;      // written in place (only for an existing file)
    bool second_name = false;  // the old file has another name, so it is written in place
    mode_t mode = 0644;        // the old file's mode
  };
  const std::vector<Case> kCases = {
      {"a failed flush of the new file", true,
       [] { SystemCalls().fdatasync = [](int) { return errno = EIO, -1; }; },
       "Could not write '{path}': Input/output error", "old bytes", true},
      {"a failed flush of a new name", false,
       [] { SystemCalls().fdatasync = [](int) { return errno = EIO, -1; }; },
       "Could not write '{path}': Input/output error", "", false},
      {"a failed flush of the folder", true,
       [] { SystemCalls().fsync = [](int) { return errno = EIO, -1; }; },
       "Could not flush the folder of '{path}': Input/output error", "new bytes", false},
      {"a failed flush of the folder after a new name", false,
       [] { SystemCalls().fsync = [](int) { return errno = EIO, -1; }; },
       "Could not flush the folder of '{path}': Input/output error", "new bytes", false},
      {"a failed flush of a file written in place", true,
       [] { SystemCalls().fdatasync = [](int) { return errno = EIO, -1; }; },
       "Could not write '{path}': Input/output error", "new bytes", true, true},
      {"a set-group-ID bit without group-execute that cannot be cleared", true,
       [] { SystemCalls().fchmod = [](int, mode_t) { return errno = EPERM, -1; }; },
       "Could not write '{path}': Operation not permitted", "old bytes", true, true, 02745},
      {"a set-user-ID bit that cannot be cleared", true,
       [] { SystemCalls().fchmod = [](int, mode_t) { return errno = EPERM, -1; }; },
       "Could not write '{path}': Operation not permitted", "old bytes", true, true, 04755},
      {"a failed rename", true,
       [] {
         SystemCalls().renameat = [](int, const char*, int, const char*) {
           return errno = EIO, -1;
         };
       },
       "Could not replace '{path}': Input/output error", "old bytes", true},
      {"a rename refused across mounts", true,
       [] {
         SystemCalls().renameat = [](int, const char*, int, const char*) {
           return errno = EXDEV, -1;
         };
       },
       "", "new bytes", true},
      {"a folder that refuses new files", true,
       [] {
         SystemCalls().openat = [](int folder, const char* name, int flags, mode_t mode) {
           if (IsTemporaryName(name)) return errno = EACCES, -1;
           return ::openat(folder, name, flags, mode);
         };
       },
       "", "new bytes", true},
      {"a full disk for a new name", false,
       [] {
         SystemCalls().openat = [](int folder, const char* name, int flags, mode_t mode) {
           if (IsTemporaryName(name)) return errno = ENOSPC, -1;
           return ::openat(folder, name, flags, mode);
         };
       },
       "Could not create '{path}': No space left on device", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.File("out.txt");
    if (c.existing) {
      WriteFileBytes(path, "old bytes");
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      if (c.second_name) fs::create_hard_link(path, scratch.File("second name"));
    }
    const ino_t inode = c.existing ? StatOf(path).st_ino : 0;
    std::string failure;
    {
      testing::SwappedSystemCalls swapped;
      c.swap();
      failure = FailureOf([&] { ReplaceFile(path, "new bytes"); });
    }
    std::string expected = c.failure;
    if (size_t at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
    EXPECT_EQ(failure, expected);
    if (c.after.empty()) {
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_EQ(ReadFileBytes(path), c.after);
    }
    if (c.existing) {
      EXPECT_EQ(StatOf(path).st_ino == inode, c.same_inode);
      // What failed before the old bytes went leaves the mode as it was.
      if (c.after == "old bytes") {
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
      }
    }
    ExpectNoTemporaryFile(scratch.path());
  }
}

// The link that the next open of `g_swapped_name` finds in its place, made
// just before the real call, as a process racing the program would.
std::string g_swapped_name;
std::string g_swapped_target;

int OpenAfterTheNameChanged(int folder, const char* name, int flags, mode_t mode) {
  if (!g_swapped_name.empty() && g_swapped_name == name) {
    g_swapped_name.clear();
    ::unlinkat(folder, name, 0);
    if (::symlinkat(g_swapped_target.c_str(), folder, name) != 0) return errno = EIO, -1;
  }
  return ::openat(folder, name, flags, mode);
}

// What a run made, it knows from the program's own files as they were just
// before the open, not from what the name showed when it was looked at: a
// name changed in between neither leaves a file the program is installed
// with behind, nor removes one that was there.
TEST(FileReplacementFaultsTest, NameChangedBeforeTheOpenLeavesTheProgramFilesAsTheyWere) {
  struct Case {
    std::string name;
    bool regular_file_seen;  // else a dangling link was seen
    std::string link_to;     // the installed file the swapped link leads to
  };
  const Case kCases[] = {
      {"a file seen, then a link to a missing installed file", true, "missing.rtf"},
      {"a dangling link seen, then a link to an installed file", false, "present.png"},
      {"a file seen, then a link to an installed file", true, "present.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string data = scratch.File("data");
    fs::create_directory(data);
    WriteFileBytes(data + "/present.png", "installed bytes");
    const ReplaceOptions options = {
        .same_as = nullptr,
        .protected_files = {{data + "/present.png"}, {data + "/missing.rtf"}}};
    const std::string path = scratch.File("out.cif");
    if (c.regular_file_seen) {
      WriteFileBytes(path, "old bytes");
    } else {
      fs::create_symlink("gone.txt", path);
    }
    std::string failure;
    {
      testing::SwappedSystemCalls swapped;
      g_swapped_name = "out.cif";
      g_swapped_target = "data/" + c.link_to;
      SystemCalls().openat = OpenAfterTheNameChanged;
      failure = FailureOf([&] { ReplaceFile(path, "new bytes", options); });
    }
    EXPECT_TRUE(g_swapped_name.empty()) << "the name was never opened";
    EXPECT_EQ(failure, "Could not write '" + path + "': It is the program's own file '" + data +
                           "/" + c.link_to + "'");
    EXPECT_EQ(ReadFileBytes(data + "/present.png"), "installed bytes");
    EXPECT_FALSE(fs::exists(fs::symlink_status(data + "/missing.rtf")));
    ExpectNoTemporaryFile(scratch.path());
  }
}

// The default settings file is written only where no file is, also when one
// appears in the last moment before the new file takes the name, and also
// where the file system has no rename that refuses an existing name.
TEST(FileReplacementFaultsTest, FileCreatedOnlyWhereNoneIsAtTheLastMoment) {
  struct Case {
    std::string name;
    std::function<void()> swap;
    bool written;
  };
  const std::vector<Case> kCases = {
      {"a file appears before the rename",
       [] {
         SystemCalls().renameat2 = [](int a, const char* from, int b, const char* to,
                                      unsigned flags) {
           RaceForTheName();
           return ::renameat2(a, from, b, to, flags);
         };
       },
       false},
      {"no rename that refuses an existing name",
       [] {
         SystemCalls().renameat2 = [](int, const char*, int, const char*, unsigned) {
           return errno = EINVAL, -1;
         };
       },
       true},
      {"no such rename, and a file appears before the link",
       [] {
         SystemCalls().renameat2 = [](int, const char*, int, const char*, unsigned) {
           return errno = EINVAL, -1;
         };
         SystemCalls().linkat = [](int a, const char* from, int b, const char* to, int flags) {
           RaceForTheName();
           return ::linkat(a, from, b, to, flags);
         };
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    g_racing_path = scratch.File("appsettings.json");
    bool written = false;
    std::string failure;
    {
      testing::SwappedSystemCalls swapped;
      c.swap();
      failure = FailureOf([&] { written = CreateFileIfAbsent(g_racing_path, "defaults"); });
    }
    EXPECT_EQ(failure, "");
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(ReadFileBytes(g_racing_path), c.written ? "defaults" : "{\"theirs\": 1}");
    ExpectNoTemporaryFile(scratch.path());
  }
}

// A process that holds a lease on `path` and gives it up `delay` after it
// is asked to, as Samba and the NFS server do.
class LeaseHolder {
 public:
  LeaseHolder(const std::string& path, int lease, std::chrono::milliseconds delay) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      static volatile sig_atomic_t asked = 0;
      ::signal(SIGIO, [](int) { asked = 1; });
      int fd = ::open(path.c_str(), (lease == F_WRLCK ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
      char answer = fd >= 0 && ::fcntl(fd, F_SETLEASE, lease) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1 || answer != 'y') ::_exit(90);
      while (!asked) ::usleep(1000);
      ::usleep(static_cast<useconds_t>(delay.count() * 1000));
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 'n';
    held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A leased file is waited for until its holder gives it up, as a blocking
// open would, rather than failing at once.
TEST(FileReplacementFaultsTest, LeasedFilesAreWaitedFor) {
  struct Case {
    std::string name;
    int lease;
    std::function<std::string(const std::string& path)> operation;  // gives what it read
  };
  const std::vector<Case> kCases = {
      {"an output under a read lease", F_RDLCK,
       [](const std::string& path) {
         ReplaceFile(path, "new bytes");
         return ReadFileBytes(path);
       }},
      {"an input under a write lease", F_WRLCK,
       [](const std::string& path) { return ReadAllBytes(path); }},
  };
  constexpr auto kDelay = std::chrono::milliseconds(300);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string path = scratch.File("shared.txt");
    WriteFileBytes(path, "old bytes");
    LeaseHolder holder(path, c.lease, kDelay);
    if (!holder.held()) GTEST_SKIP() << "cannot take a lease here: " << std::strerror(errno);
    auto start = std::chrono::steady_clock::now();
    std::string read;
    EXPECT_EQ(FailureOf([&] { read = c.operation(path); }), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, kDelay - std::chrono::milliseconds(50));
    EXPECT_EQ(read, c.lease == F_RDLCK ? "new bytes" : "old bytes");
    ExpectNoTemporaryFile(scratch.path());
  }
}

// Sets or clears a folder's append-only flag for the life of the object.
class AppendOnlyFolder {
 public:
  explicit AppendOnlyFolder(const std::string& folder) : folder_(folder) { why_ = Switch(true); }
  ~AppendOnlyFolder() {
    if (why_.empty()) Switch(false);
  }
  AppendOnlyFolder(const AppendOnlyFolder&) = delete;
  AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;

  // Why the flag could not be set, or empty.
  const std::string& why() const { return why_; }

 private:
  std::string Switch(bool on) {
    int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL,
                 ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    std::string why = done ? "" : std::string("cannot make a folder append-only here: ") +
                                      std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return why;
  }

  std::string folder_;
  std::string why_;
};

// A folder where no file can be removed never gets a temporary file, which
// would stay there for good: its files are written directly.
TEST(FileReplacementFaultsTest, AppendOnlyFolderGetsNoTemporaryFile) {
  ScratchDir scratch;
  const std::string folder = scratch.File("log");
  fs::create_directory(folder);
  WriteFileBytes(folder + "/old.txt", "old bytes");
  AppendOnlyFolder append_only(folder);
  if (!append_only.why().empty()) GTEST_SKIP() << append_only.why();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_EQ(FailureOf([&] { ReplaceFile(folder + "/old.txt", "new bytes"); }), "");
    EXPECT_EQ(ReadFileBytes(folder + "/old.txt"), "new bytes");
    EXPECT_EQ(FailureOf([&] { ReplaceFile(folder + "/new.txt", "made"); }), "");
    EXPECT_EQ(ReadFileBytes(folder + "/new.txt"), "made");
    bool written = true;
    EXPECT_EQ(FailureOf([&] { written = CreateFileIfAbsent(folder + "/a.json", "defaults"); }),
              "");
    EXPECT_EQ(written, run == 0);
    EXPECT_EQ(ReadFileBytes(folder + "/a.json"), "defaults");
    EXPECT_EQ(testing::FolderNames(folder),
              (std::vector<std::string>{"a.json", "new.txt", "old.txt"}));
  }
}

// On a mount that follows no symbolic links, a link named as the output is
// refused as a plain create refuses it, and its target keeps its bytes.
TEST(FileReplacementFaultsTest, MountThatFollowsNoLinksRefusesThem) {
  ScratchDir scratch;
  const std::string mount_point = scratch.File("mnt");
  fs::create_directory(mount_point);
  const std::string target = scratch.File("target.txt");
  WriteFileBytes(target, "kept");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSYMFOLLOW, nullptr) != 0) {
      ::_exit(90);
    }
    const std::string link = mount_point + "/out.txt";
    if (::symlink(target.c_str(), link.c_str()) != 0) ::_exit(91);
    std::string failure = FailureOf([&] { ReplaceFile(link, "new bytes"); });
    ::_exit(failure == "Could not create '" + link + "': Too many levels of symbolic links" ? 0
                                                                                            : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "cannot mount a file system here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(target), "kept");
}

}  // namespace
}  // namespace tolvarine

#include "platform/destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/files.h"
#include "platform/standard_streams.h"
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

// Standard output pointed at a file for as long as the object lives, and
// remembered as the program's stream, as when a caller redirects it.
class StdoutInto {
 public:
  explicit StdoutInto(int fd) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    RememberStandardStreams();
  }
  ~StdoutInto() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    RememberStandardStreams();
  }
  StdoutInto(const StdoutInto&) = delete;
  StdoutInto& operator=(const StdoutInto&) = delete;

 private:
  int saved_;
};

// A path that leads to standard output is that stream: the bytes go in at
// its position, and the file behind it is neither truncated nor replaced, so
// what was written before and after stays. The stream is known by the file
// it is, whatever the path is called.
TEST(DestinationTest, StandardOutputIsWrittenAsTheStreamItIs) {
  struct Case {
    std::string name;
    std::function<std::string(const std::string& log, const std::string& dir)> spell;
  };
  const std::vector<Case> kCases = {
      {"/dev/stdout", [](const std::string&, const std::string&) { return "/dev/stdout"; }},
      {"/dev/fd/1", [](const std::string&, const std::string&) { return "/dev/fd/1"; }},
      {"/proc/thread-self/fd/1",
       [](const std::string&, const std::string&) { return "/proc/thread-self/fd/1"; }},
      {"a link to /dev/fd/1",
       [](const std::string&, const std::string& dir) {
         fs::create_symlink("/dev/fd/1", dir + "/log-link");
         return dir + "/log-link";
       }},
      {"the very file the stream goes to",
       [](const std::string& log, const std::string&) { return log; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string log = scratch.File("log.txt");
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const ino_t inode = StatOf(log).st_ino;
    const std::string path = c.spell(log, scratch.path());
    std::string failure;
    {
      // Nothing may be printed while the test's own output goes to the log.
      StdoutInto redirected(fd);
      ::close(fd);
      if (::write(STDOUT_FILENO, "before|", 7) == 7) {
        failure = FailureOf([&] { ReplaceFile(path, "bytes"); });
        if (::write(STDOUT_FILENO, "|after", 6) != 6) failure += " (no room after)";
      }
    }
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadFileBytes(log), "before|bytes|after");
    EXPECT_EQ(StatOf(log).st_ino, inode);
    ExpectNoTemporaryFile(scratch.path());
  }
}

// A descriptor the caller handed over beside the two standard streams is
// the caller's, whatever it is open for: a file behind it is replaced whole,
// by its name or by the descriptor's, as a plain create would make it, and
// never mixed with its old bytes.
TEST(DestinationTest, OtherInheritedDescriptorsAreNotStreams) {
  struct Case {
    std::string name;
    int flags;
    bool by_descriptor;  // spelled /dev/fd/N, else the file's own name
    bool same_inode;     // written in place through the link, else renamed over
  };
  const Case kCases[] = {
      {"read-write, by name", O_RDWR, false, false},
      {"appending, by name", O_WRONLY | O_APPEND, false, false},
      {"read-write, as /dev/fd/N", O_RDWR, true, true},
      {"appending, as /dev/fd/N", O_WRONLY | O_APPEND, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string file = scratch.File("out.cif");
    WriteFileBytes(file, std::string(5000, 'X'));
    const ino_t inode = StatOf(file).st_ino;
    int fd = ::open(file.c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    RememberStandardStreams();
    const std::string path = c.by_descriptor ? "/dev/fd/" + std::to_string(fd) : file;
    EXPECT_EQ(FailureOf([&] { ReplaceFile(path, "new bytes"); }), "");
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(file), "new bytes");
    EXPECT_EQ(StatOf(file).st_ino == inode, c.same_inode);
    ExpectNoTemporaryFile(scratch.path());
  }
}

// Names that look like descriptors but are not this process's streams: the
// file behind them is replaced like any other file a link leads to.
TEST(DestinationTest, DescriptorLikeNamesOfOtherFilesAreNotStreams) {
  ScratchDir scratch;
  const std::string other_log = scratch.File("other.log");
  WriteFileBytes(other_log, "the other process's lines");
  // Another process whose standard output is a file of its own.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    int fd = ::open(other_log.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(90);
    if (::write(ready[1], "r", 1) != 1) ::_exit(91);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char signal_byte = 0;
  ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1);
  ::close(ready[0]);
  const std::string folder = scratch.File("fd");
  fs::create_directory(folder);
  WriteFileBytes(scratch.File("target.txt"), "old");
  fs::create_symlink("../target.txt", folder + "/1");
  RememberStandardStreams();
  struct Case {
    std::string path;
    std::string file;  // the file that must hold the bytes
  };
  const Case kCases[] = {
      {folder + "/1", scratch.File("target.txt")},
      {"/proc/" + std::to_string(other) + "/fd/1", other_log},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FailureOf([&] { ReplaceFile(c.path, "bytes"); }), "");
    EXPECT_EQ(ReadFileBytes(c.file), "bytes");
  }
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_TRUE(S_ISLNK(StatOf(folder + "/1", /*follow=*/false).st_mode));
  ExpectNoTemporaryFile(scratch.path());
}

TEST(DestinationTest, FailuresNameWhatCouldNotBeDone) {
  struct Case {
    std::string name;
    std::function<std::string(const std::string& dir)> arrange;  // gives the path
    std::string failure;  // "{path}" stands for the path
  };
  const std::vector<Case> kCases = {
      {"a loop of links",
       [](const std::string& dir) {
         fs::create_symlink("b", dir + "/a");
         fs::create_symlink("a", dir + "/b");
         return dir + "/a";
       },
       "Could not create '{path}': Too many levels of symbolic links"},
      {"a link into a missing folder",
       [](const std::string& dir) {
         fs::create_symlink("missing/out.png", dir + "/link");
         return dir + "/link";
       },
       "Could not create '{path}': No such file or directory"},
      {"a link to a folder",
       [](const std::string& dir) {
         fs::create_symlink(".", dir + "/here");
         return dir + "/here";
       },
       "Could not create '{path}': Is a directory"},
      {"a name below a file",
       [](const std::string& dir) {
         testing::WriteFileBytes(dir + "/file", "x");
         return dir + "/file/out.png";
       },
       "Could not create '{path}': Not a directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    std::string path = c.arrange(scratch.path());
    std::string expected = c.failure;
    expected.replace(expected.find("{path}"), 6, path);
    EXPECT_EQ(FailureOf([&] { ReplaceFile(path, "bytes"); }), expected);
    ExpectNoTemporaryFile(scratch.path());
  }
}

// Every name on the way is short; the path as a whole is as long as a path
// may be. The temporary name beside it must not push it past the limit.
TEST(DestinationTest, LongestPathIsReplacedWhole) {
  ScratchDir scratch;
  std::string path = scratch.path();
  const std::string part(200, 'd');
  int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // Folders until only room for the file's name is left.
  while (path.size() + 1 + part.size() + 1 + 40 < PATH_MAX - 2) {
    ASSERT_EQ(::mkdirat(folder, part.c_str(), 0755), 0);
    int inner = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    ASSERT_GE(inner, 0);
    folder = inner;
    path += "/" + part;
  }
  const std::string name(PATH_MAX - 2 - path.size() - 1, 'f');
  path += "/" + name;
  ASSERT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 2));
  for (const std::string& bytes : {std::string("first"), std::string("second, longer")}) {
    EXPECT_EQ(FailureOf([&] { ReplaceFile(path, bytes); }), "");
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buffer[64] = {};
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), bytes);
  }
  ::close(folder);
}

// A folder whose path is longer than the system takes as a whole: the
// driver finds it one folder at a time, and a write opens it the same way,
// so a file of the longest name is written there, new and again.
TEST(DestinationTest, FolderPastThePathLimitIsOpenedOneFolderAtATime) {
  ScratchDir scratch;
  const std::string part(200, 'd');
  std::vector<int> folders = {::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(folders.back(), 0);
  std::string folder = scratch.path();
  while (folder.size() <= PATH_MAX + 100) {
    ASSERT_EQ(::mkdirat(folders.back(), part.c_str(), 0755), 0);
    folders.push_back(::openat(folders.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(folders.back(), 0);
    folder += "/" + part;
  }
  const std::string name(NAME_MAX, 'f');
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(DirectoryExists(folder));
  for (const std::string& bytes : {std::string("first"), std::string("second, longer")}) {
    EXPECT_EQ(FailureOf([&] { ReplaceFile(path, bytes); }), "");
    int fd = ::openat(folders.back(), name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buffer[64] = {};
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), bytes);
  }
  const std::string missing = folder + "/missing/" + name;
  EXPECT_FALSE(DirectoryExists(folder + "/missing"));
  EXPECT_EQ(FailureOf([&] { ReplaceFile(missing, "bytes"); }),
            "Could not create '" + missing + "': No such file or directory");
  // Only the file is left in the deepest folder, which can then be
  // removed: no temporary file stayed.
  EXPECT_EQ(::unlinkat(folders.back(), name.c_str(), 0), 0);
  for (size_t i = folders.size() - 1; i > 0; --i) {
    ::close(folders[i]);
    EXPECT_EQ(::unlinkat(folders[i - 1], part.c_str(), AT_REMOVEDIR), 0) << "level " << i;
  }
  ::close(folders[0]);
}

}  // namespace
}  // namespace tolvarine

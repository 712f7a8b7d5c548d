#include "platform/destination.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/caller_streams.h"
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

// A path that leads to one of the caller's streams is that stream: the
// bytes go in at its position, and the file behind it is neither truncated
// nor replaced, so what was written before and after stays. The stream is
// known by the file it is, whatever the path is called.
TEST(DestinationTest, CallerStreamsAreWrittenAsTheStreamsTheyAre) {
  struct Case {
    std::string name;
    std::function<std::string(int fd, const std::string& log, const std::string& dir)> spell;
  };
  const std::vector<Case> kCases = {
      {"/dev/fd/N",
       [](int fd, const std::string&, const std::string&) {
         return "/dev/fd/" + std::to_string(fd);
       }},
      {"/proc/self/fd/N",
       [](int fd, const std::string&, const std::string&) {
         return "/proc/self/fd/" + std::to_string(fd);
       }},
      {"/proc/thread-self/fd/N",
       [](int fd, const std::string&, const std::string&) {
         return "/proc/thread-self/fd/" + std::to_string(fd);
       }},
      {"a link to /dev/fd/N",
       [](int fd, const std::string&, const std::string& dir) {
         fs::create_symlink("/dev/fd/" + std::to_string(fd), dir + "/log-link");
         return dir + "/log-link";
       }},
      {"the very file the stream goes to",
       [](int, const std::string& log, const std::string&) { return log; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string log = scratch.File("log.txt");
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    RememberCallerStreams();  // as if the caller had handed it over
    const ino_t inode = StatOf(log).st_ino;
    ASSERT_EQ(::write(fd, "before|", 7), 7);
    std::string path = c.spell(fd, log, scratch.path());
    EXPECT_EQ(FailureOf([&] { ReplaceFile(path, "bytes"); }), "");
    ASSERT_EQ(::write(fd, "|after", 6), 6);
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(log), "before|bytes|after");
    EXPECT_EQ(StatOf(log).st_ino, inode);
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
  RememberCallerStreams();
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

}  // namespace
}  // namespace tolvarine

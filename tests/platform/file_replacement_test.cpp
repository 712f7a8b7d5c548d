#include "platform/file_replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "support/file_checks.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
using testing::StatOf;
using testing::FailureOf;
using testing::ExpectNoTemporaryFile;

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A file is replaced whole by a new one; a link is written through, in
// place, so the link and its target stay what they are.
TEST(ReplaceFileTest, ReplacesFilesWholeAndWritesThroughLinks) {
  struct ReplaceCase {
    std::string name;
    // Makes what the path names and returns the path, relative to the folder.
    std::function<std::string(const std::string& dir)> arrange;
    std::string target;  // the file that receives the bytes
    mode_t mode;         // its permission bits afterwards; 0 for 0666 less the umask
    bool renamed;        // an existing target is a new file afterwards
  };
  const std::vector<ReplaceCase> kCases = {
      {"no file", [](const std::string&) { return "new.txt"; }, "new.txt", 0, false},
      {"a file with its own bits",
       [](const std::string& dir) {
         WriteFileBytes(dir + "/old.txt", std::string(5000, 'o'));
         fs::permissions(dir + "/old.txt", fs::perms(0640));
         return "old.txt";
       },
       "old.txt", 0640, true},
      {"a link to a file in another folder",
       [](const std::string& dir) {
         WriteFileBytes(dir + "/real/kept.txt", "old");
         fs::permissions(dir + "/real/kept.txt", fs::perms(0604));
         fs::create_symlink("real/kept.txt", dir + "/link.txt");
         return "link.txt";
       },
       "real/kept.txt", 0604, false},
      {"a chain of links, absolute then relative",
       [](const std::string& dir) {
         WriteFileBytes(dir + "/real/end.txt", "old");
         fs::permissions(dir + "/real/end.txt", fs::perms(0600));
         fs::create_symlink("end.txt", dir + "/real/middle.txt");
         fs::create_symlink(dir + "/real/middle.txt", dir + "/first.txt");
         return "first.txt";
       },
       "real/end.txt", 0600, false},
      {"a dangling link",
       [](const std::string& dir) {
         fs::create_symlink("real/made.txt", dir + "/dangling.txt");
         return "dangling.txt";
       },
       "real/made.txt", 0, false},
  };
  const std::string bytes = "new content\n";
  for (const ReplaceCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    fs::create_directory(dir + "/real");
    const std::string path = dir + "/" + c.arrange(dir);
    const std::string target = dir + "/" + c.target;
    const bool existed = fs::exists(target);
    const ino_t old_inode = existed ? StatOf(target).st_ino : 0;
    const std::string old_link = path == target ? "" : fs::read_symlink(path).string();

    ReplaceFile(path, bytes);

    EXPECT_EQ(ReadFileBytes(target), bytes);
    EXPECT_EQ(StatOf(target).st_mode & 07777, c.mode != 0 ? c.mode : 0666 & ~CurrentUmask());
    // Replaced by a new file, a reader of the old one saw it whole; written
    // in place, it is the same file.
    if (existed) {
      EXPECT_EQ(StatOf(target).st_ino != old_inode, c.renamed);
    }
    if (path != target) {
      EXPECT_TRUE(S_ISLNK(StatOf(path, /*follow=*/false).st_mode));
      EXPECT_EQ(fs::read_symlink(path).string(), old_link);
    }
    ExpectNoTemporaryFile(dir);
    ExpectNoTemporaryFile(dir + "/real");
  }
}

// A write that fails part-way, here at a file-size limit, leaves what was
// there before, but for a file behind a link, which is written in place.
TEST(ReplaceFileTest, FailedWriteLeavesTheOldStateAndNoTemporaryFile) {
  struct FailureCase {
    std::string name;
    std::string old_bytes;  // empty: no file before
    bool through_link;
  };
  const FailureCase kCases[] = {
      {"a file", "old bytes", false},
      {"no file", "", false},
      {"a file behind a link", "old bytes", true},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string target = scratch.File("out.png");
    std::string path = target;
    if (!c.old_bytes.empty()) WriteFileBytes(target, c.old_bytes);
    if (c.through_link) {
      path = scratch.File("link.png");
      fs::create_symlink(target, path);
    }
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1000;
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string failure = FailureOf([&] { ReplaceFile(path, std::string(5000, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(failure, "Could not write '" + path + "': File too large");
    if (c.old_bytes.empty()) {
      EXPECT_FALSE(fs::exists(target));
    } else if (c.through_link) {
      EXPECT_EQ(ReadFileBytes(target), std::string(1000, 'n'));
    } else {
      EXPECT_EQ(ReadFileBytes(target), c.old_bytes);
    }
    ExpectNoTemporaryFile(scratch.path());
  }
}

TEST(ReplaceFileTest, SpecialDestinationsAreWrittenInPlaceWithoutWaiting) {
  ::alarm(60);  // a FIFO that is waited on ends the test instead of hanging it
  ScratchDir scratch;
  const std::string fifo = scratch.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string null_link = scratch.File("null-link");
  fs::create_symlink("/dev/null", null_link);
  struct SpecialCase {
    std::string path;
    std::string failure;  // empty: written
    mode_t type;          // what the path still names afterwards
  };
  const SpecialCase kCases[] = {
      {"/dev/null", "", S_IFCHR},
      {null_link, "", S_IFCHR},
      {"/dev/full", "Could not write '/dev/full': No space left on device", S_IFCHR},
      {fifo, "Could not write '" + fifo + "': No process is reading this FIFO", S_IFIFO},
      {scratch.path(), "Could not create '" + scratch.path() + "': Is a directory", S_IFDIR},
  };
  for (const SpecialCase& c : kCases) {
    EXPECT_EQ(FailureOf([&] { ReplaceFile(c.path, "bytes"); }), c.failure) << c.path;
    EXPECT_EQ(StatOf(c.path).st_mode & S_IFMT, c.type) << c.path;
  }
  EXPECT_TRUE(S_ISLNK(StatOf(null_link, /*follow=*/false).st_mode));

  // With a reader, the FIFO receives the bytes.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(FailureOf([&] { ReplaceFile(fifo, "through the FIFO"); }), "");
  char buffer[64] = {};
  ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "through the FIFO");
  ExpectNoTemporaryFile(scratch.path());
  ::alarm(0);
}

// More than a pipe holds, to a reader that takes its time: the writer waits
// for it rather than giving up when the pipe is full.
TEST(ReplaceFileTest, FifoWithASlowReaderReceivesEveryByte) {
  ::alarm(60);
  ScratchDir scratch;
  const std::string fifo = scratch.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string image = "\x89PNG\r\n\x1A\n";
  for (int i = 0; image.size() < 200000; ++i) image.push_back(static_cast<char>(i * 7));
  std::string received;
  std::thread slow_reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::fcntl(reader, F_SETFL, 0);
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(FailureOf([&] { ReplaceFile(fifo, image); }), "");
  slow_reader.join();  // the writer has closed its end: the reader sees the end
  ::close(reader);
  EXPECT_EQ(received.size(), image.size());
  EXPECT_TRUE(received == image);
  ::alarm(0);
}

TEST(ReplaceFileTest, CopyOntoItselfByAnyPathKeepsTheBytes) {
  struct SelfCase {
    std::string name;
    std::function<std::string(const std::string& dir)> destination;
  };
  const std::vector<SelfCase> kCases = {
      {"the same path", [](const std::string& dir) { return dir + "/data/p.png"; }},
      {"another spelling", [](const std::string& dir) { return dir + "/data/../data/./p.png"; }},
      {"a symbolic link",
       [](const std::string& dir) {
         fs::create_symlink("data/p.png", dir + "/link.png");
         return dir + "/link.png";
       }},
      {"a hard link",
       [](const std::string& dir) {
         fs::create_hard_link(dir + "/data/p.png", dir + "/hard.png");
         return dir + "/hard.png";
       }},
  };
  const std::string image = "\x89PNG\r\n\x1A\n" + std::string(70000, '\x07');
  for (const SelfCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string source = scratch.File("data/p.png");
    fs::create_directory(scratch.File("data"));
    WriteFileBytes(source, image);
    const std::string destination = c.destination(scratch.path());
    CopyFileOverwrite(source, destination);
    EXPECT_EQ(ReadFileBytes(source), image);
    EXPECT_EQ(ReadFileBytes(destination), image);
    ExpectNoTemporaryFile(scratch.File("data"));
  }
}

// For a process that permissions apply to: a folder that takes no new file
// has its file written in place, where a copy onto its own source is skipped;
// a file it may not write is refused even in a folder that it may write; a
// folder it may search and write but not list takes new files.
TEST(ReplaceFileTest, PermissionsOfFolderAndFileDecideHowItIsWritten) {
  ScratchDir scratch;
  fs::permissions(scratch.path(), fs::perms(0755));
  const std::string locked = scratch.File("locked");
  const std::string open = scratch.File("open");
  fs::create_directory(locked);
  fs::create_directory(open);
  fs::permissions(open, fs::perms(0777));
  const std::string out = locked + "/out.txt";
  const std::string source = locked + "/source.png";
  const std::string same = locked + "/same.png";
  const std::string read_only = open + "/read-only.txt";
  // Others may write and search here, but not list it.
  const std::string search_only = scratch.File("search-only");
  fs::create_directory(search_only);
  WriteFileBytes(search_only + "/old.txt", "old bytes");
  fs::permissions(search_only + "/old.txt", fs::perms(0666));
  fs::permissions(search_only, fs::perms(0733));
  WriteFileBytes(out, "old bytes");
  fs::permissions(out, fs::perms(0666));
  WriteFileBytes(source, "image bytes");
  fs::create_hard_link(source, same);
  WriteFileBytes(read_only, "kept");
  fs::permissions(read_only, fs::perms(0444));
  fs::permissions(locked, fs::perms(0555));
  const ino_t out_inode = StatOf(out).st_ino;

  // Root may write anywhere; the child gives that up first.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    int failed = 0;
    if (!FailureOf([&] { ReplaceFile(out, "new bytes"); }).empty()) failed |= 1;
    if (!FailureOf([&] { CopyFileOverwrite(source, same); }).empty()) failed |= 2;
    if (FailureOf([&] { ReplaceFile(locked + "/new.txt", "x"); }) !=
        "Could not create '" + locked + "/new.txt': Permission denied") {
      failed |= 4;
    }
    if (FailureOf([&] { ReplaceFile(read_only, "x"); }) !=
        "Could not create '" + read_only + "': Permission denied") {
      failed |= 8;
    }
    if (!FailureOf([&] { ReplaceFile(search_only + "/old.txt", "new bytes"); }).empty()) {
      failed |= 16;
    }
    if (!FailureOf([&] { ReplaceFile(search_only + "/new.txt", "made"); }).empty()) failed |= 32;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(locked, fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(out), "new bytes");
  EXPECT_EQ(StatOf(out).st_ino, out_inode);
  EXPECT_EQ(ReadFileBytes(source), "image bytes");
  EXPECT_EQ(ReadFileBytes(same), "image bytes");
  EXPECT_EQ(FolderNames(locked), (std::vector<std::string>{"out.txt", "same.png", "source.png"}));
  EXPECT_EQ(ReadFileBytes(read_only), "kept");
  EXPECT_EQ(FolderNames(open), std::vector<std::string>{"read-only.txt"});
  EXPECT_EQ(ReadFileBytes(search_only + "/old.txt"), "new bytes");
  EXPECT_EQ(ReadFileBytes(search_only + "/new.txt"), "made");
  EXPECT_EQ(FolderNames(search_only), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST(CreateFileIfAbsentTest, WritesOnlyWhereNoFileIs) {
  struct CreateCase {
    std::string name;
    std::function<void(const std::string& dir)> arrange;
    std::string path;    // relative to the folder
    std::string target;  // the file that must hold `after`
    std::string failure;
    bool written;
    std::string after;   // the target's bytes afterwards; empty: no file
  };
  const std::vector<CreateCase> kCases = {
      {"no file", nullptr, "a.json", "a.json", "", true, "defaults"},
      {"a file is there",
       [](const std::string& dir) { WriteFileBytes(dir + "/a.json", "{}"); }, "a.json", "a.json",
       "", false, "{}"},
      {"a dangling link",
       [](const std::string& dir) {
         fs::create_directory(dir + "/real");
         fs::create_symlink("real/a.json", dir + "/a.json");
       },
       "a.json", "real/a.json", "", true, "defaults"},
      {"a directory", [](const std::string& dir) { fs::create_directory(dir + "/a.json"); },
       "a.json", "", "Could not create '{dir}/a.json': Is a directory", false, ""},
      {"a missing folder", nullptr, "missing/a.json", "",
       "Could not create '{dir}/missing/a.json': No such file or directory", false, ""},
  };
  for (const CreateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    if (c.arrange) c.arrange(dir);
    bool written = false;
    std::string failure =
        FailureOf([&] { written = CreateFileIfAbsent(dir + "/" + c.path, "defaults"); });
    std::string expected_failure = c.failure;
    if (size_t at = expected_failure.find("{dir}"); at != std::string::npos) {
      expected_failure.replace(at, 5, dir);
    }
    EXPECT_EQ(failure, expected_failure);
    EXPECT_EQ(written, c.written);
    if (!c.after.empty()) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + c.target), c.after);
    }
    ExpectNoTemporaryFile(dir);
    if (fs::is_directory(dir + "/real")) ExpectNoTemporaryFile(dir + "/real");
  }
}

}  // namespace
}  // namespace tolvarine

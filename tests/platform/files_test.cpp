/*
 * Tests the platform file helpers against real files in a scratch folder: existence checks, path
 * splitting and textual normalization, whole-file text and byte writes, reads and copies, and the
 * InputFile stream with its close, regular-file and read-limit rules. Failures are checked through
 * the exact text of the thrown errors, so rewording a message breaks these tests. Tests that
 * change the working folder do it in a forked child and report back through exit-status bits,
 * where 90 means the setup itself failed and the test is skipped.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::ScratchDir;

// Each case pairs a path with whether FileExists and DirectoryExists should hold. A trailing slash
// after a regular file, a path through a file, an empty or blank name and a 5000-character name
// all count as neither, and none of them may throw.
TEST(FilesTest, ExistenceTestsNeverFail) {
  ScratchDir dir;
  testing::WriteFileBytes(dir.File("a.cif"), "x");
  std::filesystem::create_directory(dir.File("sub"));
  struct Case {
    std::string path;
    bool file;
    bool directory;
  };
  const Case kCases[] = {
      {dir.File("a.cif"), true, false},
      {dir.File("a.cif/"), false, false},
      {dir.File("sub"), false, true},
      {dir.File("sub/"), false, true},
      {dir.File("missing"), false, false},
      {"", false, false},
      {"   ", false, false},
      {std::string(5000, 'x'), false, false},  // too long to examine
      {dir.File("a.cif/inside"), false, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(DirectoryExists(c.path), c.directory) << c.path;
  }
}

// A working folder deeper than the system takes as a whole path: an output
// folder below it opens relative to it, so it is found, by its full path too.
TEST(FilesTest, DirectoryBelowAVeryLongWorkingFolderIsFound) {
  ScratchDir scratch;
  // The chdir calls below run only in the forked child, so the test runner's own working folder is
  // never moved.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string level(200, 'w');
    if (::chdir(scratch.path().c_str()) != 0) ::_exit(90);
    int depth = 0;
    // 25 levels of 200 characters plus a separator each add about 5025 characters, which is well
    // past PATH_MAX. The first check in the child confirms this.
    for (; depth < 25; ++depth) {
      if (::mkdir(level.c_str(), 0755) != 0 || ::chdir(level.c_str()) != 0) ::_exit(90);
    }
    if (::mkdir("sub", 0755) != 0) ::_exit(90);
    // Each failed check sets its own bit of the exit status: 1 the path was not longer than
    // PATH_MAX, 2 the real folder was not found, 4 a missing folder was reported, 8 a
    // 300-character name below sub was reported, and 16 the cleanup failed.
    int failed = 0;
    // GetFullPath joins the relative name onto the working folder as text, so its result can
    // exceed PATH_MAX.
    const std::string full = GetDirectoryName(GetFullPath("sub/out.cif"));
    if (full.size() <= PATH_MAX) failed |= 1;
    if (!DirectoryExists(full)) failed |= 2;
    if (DirectoryExists(GetDirectoryName(GetFullPath("missing/out.cif")))) failed |= 4;
    if (DirectoryExists(GetFullPath("sub") + "/" + std::string(300, 'n'))) failed |= 8;
    ::rmdir("sub");
    for (; depth > 0; --depth) {
      if (::chdir("..") != 0 || ::rmdir(level.c_str()) != 0) failed |= 16;
    }
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit 90 comes only from the setup steps, so it means this system cannot nest folders that
  // deep. That is a skip, not a failure.
  if (WEXITSTATUS(status) == 90) GTEST_SKIP() << "cannot make a folder that deep here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// GetDirectoryName drops the last part and the separator before it, and keeps "/" only for a file
// directly under the root. The root alone gives two empty parts, a trailing slash gives an empty
// file name, and "/a//b.png" gives "/a".
TEST(FilesTest, PathParts) {
  struct Case {
    std::string path;
    std::string directory;
    std::string file_name;
  };
  static const Case kCases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt"},
      {"/c.txt", "/", "c.txt"},
      {"/", "", ""},
      {"c.txt", "", "c.txt"},
      {"/a/b/", "/a/b", ""},
      {"/a//b.png", "/a", "b.png"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(GetDirectoryName(c.path), c.directory) << c.path;
    EXPECT_EQ(GetFileName(c.path), c.file_name) << c.path;
  }
  // A separator is inserted only when the first part does not already end with one.
  EXPECT_EQ(JoinPath("/x/", "data"), "/x/data");
  EXPECT_EQ(JoinPath("/x", "data"), "/x/data");
}

// Only the text is rewritten, without touching the disk. "." and ".." are folded, repeated
// separators are merged, ".." at the root stays at the root, and a trailing slash is kept. This is
// why a missing folder still resolves.
TEST(FilesTest, FullPathIsTextualAgainstWorkingDirectory) {
  std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string full;
  };
  const Case kCases[] = {
      {"/a/./b/../c.txt", "/a/c.txt"},
      {"//a///b", "/a/b"},
      {"/..", "/"},
      {"/a/b/", "/a/b/"},
      {"out.txt", cwd + "/out.txt"},
      {"./missing/dir/../out.txt", cwd + "/missing/out.txt"},
  };
  for (const Case& c : kCases) EXPECT_EQ(GetFullPath(c.path), c.full) << c.path;
}

TEST(FilesTest, WriteReadAndCopy) {
  ScratchDir dir;
  std::string text_path = dir.File("t.txt");
  WriteAllText(text_path, u"\u00E9", Encoding::kUtf8WithBom);
  // The bytes are a three-byte mark followed by the two UTF-8 bytes of the character, five in all,
  // which FileLength must also report.
  EXPECT_EQ(testing::ReadFileBytes(text_path), "\xEF\xBB\xBF\xC3\xA9");
  EXPECT_EQ(ReadAllText(text_path, Encoding::kAscii), u"\u00E9");  // the mark wins
  EXPECT_EQ(FileLength(text_path), 5u);

  WriteAllText(text_path, u"", Encoding::kAscii);  // truncates
  EXPECT_EQ(testing::ReadFileBytes(text_path), "");

  // 300000 patterned bytes are copied over a 400000-byte file. The equality proves that every byte
  // arrived and that the destination's extra 100000 bytes were cut off.
  std::string binary(300000, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  testing::WriteFileBytes(dir.File("src.bin"), binary);
  testing::WriteFileBytes(dir.File("dst.bin"), std::string(400000, 'z'));
  CopyFileOverwrite(dir.File("src.bin"), dir.File("dst.bin"));
  EXPECT_EQ(testing::ReadFileBytes(dir.File("dst.bin")), binary);
}

// Messages take the form "Could not create '<path>': " followed by the system's error text.
// /dev/full accepts the open and fails on the write itself. A copy from a missing source throws
// FileNotFoundError.
TEST(FilesTest, FailuresCarryMessages) {
  ScratchDir dir;
  EXPECT_THROW(ReadAllBytes(dir.File("missing")), FileNotFoundError);
  try {
    WriteAllBytes(dir.File("no/such/dir/x"), "x");
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Could not create '" + dir.File("no/such/dir/x") + "': No such file or directory");
  }
  EXPECT_THROW(WriteAllBytes("/dev/full", "x"), std::runtime_error);
  EXPECT_THROW(CopyFileOverwrite(dir.File("missing"), dir.File("x")), FileNotFoundError);
  EXPECT_FALSE(FileExists(dir.File("x")));  // the destination is not touched
}

// At end of file Read returns 0 rather than throwing. Close may be called twice, and a Read after
// it throws.
TEST(FilesTest, InputFileClosesOnce) {
  ScratchDir dir;
  testing::WriteFileBytes(dir.File("a"), "abc");
  InputFile file(dir.File("a"));
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  file.Close();
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.Read(buffer, sizeof buffer), std::runtime_error);
}

// Reading a FIFO or a device would wait for a writer forever or never end:
// what is not a regular file is refused on the open descriptor.
TEST(FilesTest, OnlyRegularFilesAreRead) {
  ::alarm(60);  // a FIFO that is waited on ends the test instead of hanging it
  ScratchDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string zero_link = dir.File("zero-link");
  std::filesystem::create_symlink("/dev/zero", zero_link);
  struct RefusedCase {
    std::string path;
    std::string reason;
  };
  const RefusedCase kCases[] = {
      {fifo, "Is a FIFO, not a regular file"},
      {"/dev/null", "Is a character device, not a regular file"},
      {zero_link, "Is a character device, not a regular file"},
      {dir.path(), "Is a directory"},
  };
  // The second pass holds the FIFO open for reading and writing with two bytes waiting in it. The
  // refusal must therefore come from the file type, not from a blocked open or an empty read.
  for (int held_open = 0; held_open < 2; ++held_open) {
    // A FIFO with a writer that never closes is refused all the same.
    int writer = held_open ? ::open(fifo.c_str(), O_RDWR) : -1;
    if (held_open) {
      ASSERT_EQ(::write(writer, "{}", 2), 2);
    }
    for (const RefusedCase& c : kCases) {
      // Every refusal uses the same "Could not open" prefix as a failed open. A symbolic link is
      // judged by its target, so zero-link reports a character device.
      const std::string expected = "Could not open '" + c.path + "': " + c.reason;
      try {
        ReadAllBytes(c.path);
        ADD_FAILURE() << c.path << ": read";
      } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), expected);
      }
    }
    if (writer >= 0) ::close(writer);
  }
  ::alarm(0);
}

// Each case sizes the file, opens it, sets the limit and only then appends. {5000, 0, 4999} is
// already past the limit at open, {0, 3, 0} must refuse the first appended byte, and {10, 70000,
// 70010} shows that growth within the limit is read in full.
TEST(FilesTest, ReadLimitHoldsWhileTheFileGrows) {
  struct LimitCase {
    size_t size_at_open;
    size_t appended;  // after the stream was opened
    uintmax_t limit;
    bool exceeded;
  };
  const LimitCase kCases[] = {
      {100, 0, 100, false},
      {100, 1, 100, true},
      {100, 50000, 100, true},
      {5000, 0, 4999, true},
      {0, 3, 0, true},
      {10, 70000, 70010, false},
  };
  ScratchDir dir;
  const std::string path = dir.File("growing");
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.size_at_open) + " + " + std::to_string(c.appended) +
                 " bytes, limit " + std::to_string(c.limit));
    testing::WriteFileBytes(path, std::string(c.size_at_open, 'a'));
    InputFile file(path);
    EXPECT_EQ(file.SizeAtOpen(), c.size_at_open);
    file.SetReadLimit(c.limit);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(c.appended, 'b');
    size_t total = 0;
    std::string failure;
    try {
      // Small and large reads, through the buffer and past it.
      char buffer[10000];
      // An odd running total asks for 100 bytes and an even one for the whole 10000-byte buffer,
      // so small and large reads interleave.
      for (size_t n; (n = file.Read(buffer, total % 2 ? 100 : sizeof buffer)) > 0;) total += n;
    } catch (const ReadLimitExceeded& exceeded) {
      failure = exceeded.what();
    }
    EXPECT_EQ(!failure.empty(), c.exceeded);
    if (c.exceeded) {
      EXPECT_EQ(failure, "Could not read '" + path + "': The file grew past " +
                             std::to_string(c.limit) + " bytes while it was read");
      // Even when the limit is broken, no more than the limit may have been handed out before the
      // throw.
      EXPECT_LE(total, c.limit);
    } else {
      EXPECT_EQ(total, c.size_at_open + c.appended);
    }
  }
}

// The result must be an existing folder that ends in '/', so a file name can be appended to it
// directly.
TEST(FilesTest, ExecutableDirectoryEndsWithSeparator) {
  std::string directory = ExecutableDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  EXPECT_TRUE(DirectoryExists(directory));
}

}  // namespace
}  // namespace tolvarine

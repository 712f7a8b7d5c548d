#include "platform/temporary_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::FolderNames;
using testing::ScratchDir;

// A process that is ending by a signal while it writes a temporary file
// removes the file and still ends by that signal, unless the signal was
// ignored from the start.
TEST(TemporaryFileTest, SignalRemovesThePendingFileAndEndsTheProcess) {
  struct SignalCase {
    int signal_number;
    bool ignored_before;
  };
  const SignalCase kCases[] = {
      {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGHUP, true}};
  for (const SignalCase& c : kCases) {
    SCOPED_TRACE(::strsignal(c.signal_number) + std::string(c.ignored_before ? ", ignored" : ""));
    ScratchDir scratch;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignored_before) ::signal(c.signal_number, SIG_IGN);
      InstallTemporaryFileCleanup();
      // SIGQUIT would leave a core file beside the test.
      struct rlimit no_core {};
      ::setrlimit(RLIMIT_CORE, &no_core);
      int folder = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
      TemporaryFile file(scratch.File("out.png"));
      if (folder < 0 || file.Create(folder, 0600) != 0 || ::write(file.fd(), "part", 4) != 4) {
        ::_exit(90);
      }
      ::raise(c.signal_number);
      ::_exit(91);  // only where the signal is ignored; the file is left to show it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::vector<std::string> names = FolderNames(scratch.path());
    if (c.ignored_before) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 91) << status;
      ASSERT_EQ(names.size(), 1u);
      EXPECT_TRUE(names[0].starts_with(TemporaryFile::kNamePrefix)) << names[0];
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
      EXPECT_EQ(names, std::vector<std::string>{});
    }
  }
}

// The file is made as a plain create would make it: the mode asked for,
// less the umask.
TEST(TemporaryFileTest, TakesTheModeAskedForThroughTheUmask) {
  struct ModeCase {
    mode_t asked;
    mode_t umask;
    mode_t made;
  };
  const ModeCase kCases[] = {{0600, 0, 0600}, {0666, 022, 0644}, {0666, 077, 0600}};
  ScratchDir scratch;
  int folder = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  for (const ModeCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.asked) + " under " + std::to_string(c.umask));
    mode_t old_mask = ::umask(c.umask);
    {
      TemporaryFile file(scratch.File("out.txt"));
      EXPECT_EQ(file.Create(folder, c.asked), 0);
      struct stat info {};
      EXPECT_EQ(::fstat(file.fd(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.made);
    }
    ::umask(old_mask);
    EXPECT_EQ(FolderNames(scratch.path()), std::vector<std::string>{});
  }
  ::close(folder);
}

}  // namespace
}  // namespace tolvarine

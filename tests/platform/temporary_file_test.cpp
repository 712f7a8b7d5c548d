#include "platform/temporary_file.h"

#include <gtest/gtest.h>
#include <signal.h>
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
      {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const SignalCase& c : kCases) {
    SCOPED_TRACE(::strsignal(c.signal_number) + std::string(c.ignored_before ? ", ignored" : ""));
    ScratchDir scratch;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignored_before) ::signal(c.signal_number, SIG_IGN);
      InstallTemporaryFileCleanup();
      TemporaryFile file(scratch.File("out.png"));
      if (file.Create(scratch.path()) != 0 || ::write(file.fd(), "part", 4) != 4) ::_exit(90);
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

}  // namespace
}  // namespace tolvarine

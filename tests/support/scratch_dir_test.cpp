// Tests of the scratch folder that the file-system tests work in: what is
// left of it after a test that passed and after one that failed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Set only for a child run of this program, which then has the tests below
// that fail on purpose; an ordinary run never lists them.
constexpr char kChildVariable[] = "TOLVARINE_SCRATCH_DIR_CHILD";
// The child prints this prefix and its folder path, and the parent picks the path back out with
// LinesStartingWith.
constexpr char kPathLine[] = "Scratch folder of the test: ";
// A failing child must print this prefix followed by the same path once, and a passing child must
// not print it at all.
constexpr char kKeptLine[] = "Scratch folder kept for a look: ";

class ScratchDirChild : public ::testing::Test {
 public:
  // Built by hand, not with TEST, so that RegisterTest can hand each instance its own fail flag.
  explicit ScratchDirChild(bool fail) : fail_(fail) {}

  void TestBody() override {
    // The failure below is recorded before dir's destructor runs at the end of the body, so the
    // destructor already sees the test as failed.
    ScratchDir dir;
    WriteFileBytes(dir.File("left.txt"), "left by the test\n");
    std::cout << kPathLine << dir.path() << std::endl;
    if (fail_) ADD_FAILURE() << "failed on purpose";
  }

 private:
  bool fail_;
};

// Runs during static initialization, before main, so the two tests exist before gtest lists or
// runs any tests.
[[maybe_unused]] const bool kChildTestsRegistered = [] {
  if (std::getenv(kChildVariable) == nullptr) return false;
  for (bool fail : {false, true}) {
    ::testing::RegisterTest("ScratchDirChild", fail ? "Fails" : "Passes", nullptr, nullptr,
                            __FILE__, __LINE__,
                            [fail]() -> ScratchDirChild* { return new ScratchDirChild(fail); });
  }
  return true;
}();

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // rfind at position 0 is a prefix check; for example, "a: x\nb\na: y" with start "a: " gives
    // {"x", "y"}.
    if (line.rfind(start, 0) == 0) found.push_back(line.substr(start.size()));
  }
  return found;
}

TEST(ScratchDirTest, FolderOfAFailedTestIsKeptAndNamedAndThatOfAPassedOneRemoved) {
  struct Case {
    const char* test;
    int exit_code;
    bool kept;
  };
  static const Case kCases[] = {
      {"ScratchDirChild.Passes", 0, false},
      {"ScratchDirChild.Fails", 1, true},
  };
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const Case& c : kCases) {
    // env sets the variable for the child only, and the filter keeps it to the one test of this
    // case.
    ProcessResult result =
        RunProcess("/usr/bin/env", {std::string(kChildVariable) + "=1", self,
                                    "--gtest_filter=" + std::string(c.test)});
    EXPECT_EQ(result.exit_code, c.exit_code) << c.test << "\n" << result.out << result.err;
    std::vector<std::string> paths = LinesStartingWith(result.out, kPathLine);
    // ASSERT ends the test here on a mismatch, so paths[0] is never read from an empty vector.
    ASSERT_EQ(paths.size(), 1u) << c.test << "\n" << result.out;
    const std::string& path = paths[0];
    EXPECT_EQ(LinesStartingWith(result.out, kKeptLine),
              c.kept ? std::vector<std::string>{path} : std::vector<std::string>{})
        << c.test;
    EXPECT_EQ(std::filesystem::exists(path + "/left.txt"), c.kept) << c.test << ": " << path;
    // Removes the folder that the failing child kept.
    std::filesystem::remove_all(path);
  }
}

}  // namespace
}  // namespace tolvarine

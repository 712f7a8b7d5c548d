#ifndef TOLVARINE_TESTS_SUPPORT_SCRATCH_DIR_H_
#define TOLVARINE_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <string>
#include <string_view>
#include <vector>

namespace tolvarine::testing {

// A fresh folder for one test, removed when the test passed; kept for a look
// when it failed, with its path printed on standard output.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// The names in `folder`, sorted, without "." and "..".
std::vector<std::string> FolderNames(const std::string& folder);

// Whole-file helpers for tests; they fail the test (by exception) on error.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_SCRATCH_DIR_H_

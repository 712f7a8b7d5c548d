#include "support/process_runner.h"

#include "support/child_process.h"

#include <filesystem>
#include <stdexcept>

namespace tolvarine::testing {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  return ChildProcess(program, args, options).Finish();
}

std::string CopyProgramInto(const std::string& directory) {
  namespace fs = std::filesystem;
  fs::path target = fs::path(directory) / "Tolvarine";
  fs::copy_file(TOLVARINE_EXE, target, fs::copy_options::overwrite_existing);
  fs::copy(TOLVARINE_DATA_DIR, fs::path(directory) / "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return target.string();
}

std::string SharedCifDirectory() {
  std::string root = TOLVARINE_TESTDATA_DIR;
  return root.empty() ? std::string() : root + "/cif";
}

}  // namespace tolvarine::testing

/*
 * Helpers for tests that run the built program as a separate process. RunProcess drives one
 * ChildProcess to completion, CopyProgramInto puts the executable and its data folder side by side
 * in a test's folder, and SharedCifDirectory looks up an optional folder of shared inputs.
 */
#include "support/process_runner.h"

#include "support/child_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace tolvarine::testing {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // The ChildProcess is a temporary, so its destructor runs right after Finish has reaped the
  // child and only closes what is left.
  return ChildProcess(program, args, options).Finish();
}

std::string CopyProgramInto(const std::string& directory) {
  namespace fs = std::filesystem;
  // The copy is always named Tolvarine, and an existing copy is overwritten.
  fs::path target = fs::path(directory) / "Tolvarine";
  fs::copy_file(TOLVARINE_EXE, target, fs::copy_options::overwrite_existing);
  fs::copy(TOLVARINE_DATA_DIR, fs::path(directory) / "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return target.string();
}

namespace {

// The environment may point one run elsewhere; otherwise the folder is the
// one the build was configured with, read from the file CMake writes for it.
std::string SharedTestdataFolder() {
  const char* chosen = std::getenv("TOLVARINE_SHARED_TESTDATA");
  // An empty variable counts as unset, so the setting file is read instead.
  if (chosen != nullptr && *chosen != '\0') return chosen;
  std::ifstream setting(TOLVARINE_TESTDATA_SETTING);
  std::string folder;
  // Only the first line of the setting file names the folder; a missing file leaves it empty.
  std::getline(setting, folder);
  return folder;
}

}  // namespace

std::string SharedCifDirectory() {
  const std::string folder = SharedTestdataFolder();
  if (folder.empty()) {
    std::cout << "No shared CIF files: no folder is named in TOLVARINE_SHARED_TESTDATA or "
              << TOLVARINE_TESTDATA_SETTING << "\n";
    return {};
  }
  const std::string cif = folder + "/cif";
  std::error_code error;
  // The error_code form keeps a missing or unreadable path from throwing; it then counts as not a
  // folder.
  if (!std::filesystem::is_directory(cif, error)) {
    std::cout << "No shared CIF files: " << cif << " is not a folder\n";
    return {};
  }
  return cif;
}

}  // namespace tolvarine::testing

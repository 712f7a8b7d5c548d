/*
 * Gives each test its own temporary folder and provides small file helpers. The folder is made
 * with mkdtemp under the system temp directory and removed on destruction, unless the test has
 * failed; then its path is printed and the folder stays.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tolvarine::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvarine-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the pattern string becomes the folder's path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (::testing::Test::HasFailure()) {
    // What the test left (for a process test, the program's copy, its
    // settings and outputs) shows what went wrong; its random name is
    // nowhere else, so say it with the failure.
    std::cout << "Scratch folder kept for a look: " << path_ << std::endl;
    return;
  }
  std::error_code ignored;
  // Owner permissions are added back to the top folder first, so that it can be emptied even if a
  // test took them away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // Errors are ignored: a destructor must not throw, and a leftover folder does not fail the test.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so that listings compare in a fixed order; the iterator leaves out "." and "..", and
  // throws if the folder cannot be opened.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // Streaming the buffer copies the whole file byte for byte; an empty file gives an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tolvarine::testing

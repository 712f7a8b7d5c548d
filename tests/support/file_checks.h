#ifndef TOLVARINE_TESTS_SUPPORT_FILE_CHECKS_H_
#define TOLVARINE_TESTS_SUPPORT_FILE_CHECKS_H_

// Small checks shared by the tests of writing files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <exception>
#include <functional>
#include <string>

#include "support/scratch_dir.h"

namespace tolvarine::testing {

inline struct stat StatOf(const std::string& path, bool follow = true) {
  struct stat info {};
  int result = follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  EXPECT_EQ(result, 0) << path;
  return info;
}

// The message of the failure that `operation` throws, or empty.
inline std::string FailureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

inline void ExpectNoTemporaryFile(const std::string& folder) {
  for (const std::string& name : FolderNames(folder)) {
    EXPECT_FALSE(name.starts_with(".tolvarine-")) << folder << "/" << name;
  }
}

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_FILE_CHECKS_H_

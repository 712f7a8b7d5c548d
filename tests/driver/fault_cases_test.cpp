// Hostile surroundings, run as a process: each case checks the failure line,
// the exit code and what stays on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ScratchDir;

constexpr char kInput[] =
    "data_fault\n"
    "_chemical_formula_sum 'Fe S2'\n"
    "_cell_length_a 5.42\n"
    "_cell_length_b 5.42\n"
    "_cell_length_c 5.42\n"
    "_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\n";

// Output names in argument order; "{dir}" is the scratch folder.
const std::vector<std::string> kOutputs = {"results.txt", "alerts.rtf", "labels.png",
                                           "heatmap.png", "descriptors.png", "out.cif"};

struct FaultCase {
  std::string name;
  std::function<void(const std::string& dir)> arrange;
  std::vector<std::string> outputs;  // replaces kOutputs where not empty
  int exit_code;
  std::string failure_line;          // the "[ERROR]" log line, time masked, or empty
  std::vector<std::string> written;  // outputs that must exist afterwards
};

std::string Fill(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

TEST(FaultCasesTest, FailuresLeaveWhatTheFinishedStepsWrote) {
  const std::string kFailed = "[--:--:--] [ERROR] Phase ";
  const std::string kEnsure = ". Ensure the 'data' folder is present next to the executable.";
  const std::vector<FaultCase> kCases = {
      {"data folder missing",
       [](const std::string& dir) { fs::remove_all(dir + "/data"); },
       {}, 100,
       kFailed + "[4/6] \"Generating structure visualizations\" failed: Placeholder image not "
                 "found: {dir}/data/placeholder_labels.png" + kEnsure,
       {}},
      {"a directory in place of a placeholder",
       [](const std::string& dir) {
         fs::remove(dir + "/data/placeholder_heatmap.png");
         fs::create_directory(dir + "/data/placeholder_heatmap.png");
       },
       {}, 100,
       kFailed + "[4/6] \"Generating structure visualizations\" failed: Placeholder image not "
                 "found: {dir}/data/placeholder_heatmap.png" + kEnsure,
       {"labels.png"}},
      {"output CIF on a full device", nullptr,
       {"results.txt", "alerts.rtf", "labels.png", "heatmap.png", "descriptors.png", "/dev/full"},
       100,
       kFailed + "[5/6] \"Writing output CIF\" failed: Could not write '/dev/full': No space "
                 "left on device",
       {"labels.png", "heatmap.png", "descriptors.png"}},
      // As root, permissions do not stop a write; /proc refuses new files.
      {"alerts in a directory that cannot be written", nullptr,
       {"results.txt", "/proc/alerts.rtf", "labels.png", "heatmap.png", "descriptors.png",
        "out.cif"},
       100,
       kFailed + "[6/6] \"Writing comparison results and alerts\" failed: Could not create "
                 "'/proc/alerts.rtf': No such file or directory",
       {"labels.png", "heatmap.png", "descriptors.png", "out.cif", "results.txt"}},
      {"settings file is a directory",
       [](const std::string& dir) {
         fs::remove(dir + "/appsettings.json");
         fs::create_directory(dir + "/appsettings.json");
       },
       {}, 0, "", kOutputs},
  };
  for (const FaultCase& c : kCases) {
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    std::string program = testing::CopyProgramInto(dir);
    testing::WriteFileBytes(dir + "/appsettings.json",
                            R"({"min_delay_sec": 0, "max_delay_sec": 0})");
    testing::WriteFileBytes(dir + "/in.cif", kInput);
    if (c.arrange) c.arrange(dir);

    std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
    for (const std::string& output : c.outputs.empty() ? kOutputs : c.outputs) {
      args.push_back(output);
    }
    ProcessOptions options;
    options.working_directory = dir;
    ProcessResult result = testing::RunProcess(program, args, options);

    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.out;
    EXPECT_EQ(result.err, c.exit_code == 100 ? "\n" : "") << c.name;
    std::string out = testing::MaskTimes(result.out);
    if (!c.failure_line.empty()) {
      EXPECT_NE(out.find("\n" + Fill(c.failure_line, dir) + "\n\n[--:--:--] [INFO] Analysis "
                         "aborted. Exit code: 100\n"),
                std::string::npos)
          << c.name << "\n" << out;
    }
    for (const std::string& name : kOutputs) {
      bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      EXPECT_EQ(fs::exists(dir + "/" + name), expected) << c.name << ": " << name;
    }
  }
}

TEST(FaultCasesTest, InputOneByteOverTheLimit) {
  ScratchDir scratch;
  std::string program = testing::CopyProgramInto(scratch.path());
  testing::WriteFileBytes(scratch.File("appsettings.json"), "{}");
  // A valid start, padded with comment lines to one byte over 10 MiB.
  std::string input = kInput;
  while (input.size() < 10485761) input += "# padding padding padding padding padding\n";
  input.resize(10485761);
  testing::WriteFileBytes(scratch.File("big.cif"), input);
  std::vector<std::string> args = {"NONE", "MACELES", "USER", "big.cif"};
  args.insert(args.end(), kOutputs.begin(), kOutputs.end());
  ProcessOptions options;
  options.working_directory = scratch.path();
  ProcessResult result = testing::RunProcess(program, args, options);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.err,
            "[ERROR] Input CIF file is not valid CIF format: 'big.cif' Error: File exceeds the "
            "limit of 10 MB.\n");
  for (const std::string& name : kOutputs) EXPECT_FALSE(fs::exists(scratch.File(name))) << name;
}

TEST(FaultCasesTest, SettingsDirectoryGivesWarningAndBuiltInSettings) {
  ScratchDir scratch;
  std::string program = testing::CopyProgramInto(scratch.path());
  fs::create_directory(scratch.File("appsettings.json"));
  ProcessResult result = testing::RunProcess(program, {});
  EXPECT_EQ(result.exit_code, 1);
  std::string path = scratch.File("appsettings.json");
  EXPECT_EQ(testing::MaskTimes(result.out),
            "[--:--:--] [INFO] appsettings.json not found \xE2\x80\x94 creating with defaults at: " +
                path + "\n[--:--:--] [WARN] Could not write appsettings.json: Could not create '" +
                path + "': Is a directory\n");
}

}  // namespace
}  // namespace tolvarine

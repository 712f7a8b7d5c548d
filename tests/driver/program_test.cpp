// The driver's checks, run as a process from a scratch copy of the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/sample_cif.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchDir;
using testing::StdoutMode;

// Built here line by line, independently of the program's own constant.
std::string ExpectedUsage() {
  // Thirty-five usage lines. Each gets a newline in the loop below, including the last, so the
  // text ends with a newline and has no empty final line.
  const char* const kLines[] = {
      "Usage:",
      "  Tolvarine.exe <atom_filtering> <energy_calculation> <power_user_mode> <input.cif>",
      "      <comparison_results.txt> <alerts.rtf>",
      "      <structure_with_labels.png> <structure_heatmap.png>",
      "      <structure_with_descriptors.png> <output.cif>",
      "",
      "Parameters:",
      "  atom_filtering          : NONE | SYMMETRY | ADVANCED - or from appsettings.json",
      "  energy_calculation      : UMA_OMC25_S | UMA_OMC25_M | UMA_OMOL25_S | UMA_OMOL25_M | "
      "MACELES_S | MACE_OFF_24_M | MACE_POLAR1_OMOL25_M | MACE_POLAR1_OMOL25_L | TURBO_QUANTREL "
      "- or from appsettings.json",
      "  power_user_mode         : USER | POWERUSER - or from appsettings.json",
      "  input.cif               : path to existing input CIF file",
      "  comparison_results.txt  : output path for analysis summary (.txt)",
      "  alerts.rtf              : output path for alerts/warnings (.rtf)",
      "  structure_with_labels.png      : output structure image",
      "  structure_heatmap.png          : output heatmap image",
      "  structure_with_descriptors.png : output descriptors image",
      "  output.cif           : output modified CIF file",
      "",
      "",
      "Example:",
      "  Tolvarine.exe NONE MACE_OFF_24_L POWERUSER C:\\data\\job1\\input.cif ^",
      "      C:\\data\\job1\\comparison_results.txt C:\\data\\job1\\alerts.rtf ^",
      "      C:\\data\\job1\\structure_with_labels.png ^",
      "      C:\\data\\job1\\structure_heatmap.png ^",
      "      C:\\data\\job1\\structure_with_descriptors.png ^",
      "      C:\\data\\job1\\output.cif",
      "",
      "Exit Codes:",
      "  Success              : 0",
      "  BadArguments         : 1",
      "  InvalidEnum          : 2",
      "  InputFileNotFound    : 3",
      "  InputFileInvalid     : 4",
      "  OutputDirNotWritable : 5",
      "  SimulatedError       : 100",
  };
  std::string text;
  for (const char* line : kLines) text += std::string(line) + "\n";
  return text;
}

class ProgramTest : public ::testing::Test {
 protected:
  // The settings file sets only the delays, both zero so runs do not wait. The word lists stay
  // built-in, which is why MACELES is valid in these tests although the usage text does not list
  // it.
  void SetUp() override {
    program_ = testing::CopyProgramInto(dir_.path());
    testing::WriteFileBytes(dir_.File("appsettings.json"),
                            "{\"min_delay_sec\": 0, \"max_delay_sec\": 0}");
    testing::WriteFileBytes(dir_.File("in.cif"), testing::kSampleCif);
    // Created empty; every check case asserts it is still empty afterwards.
    std::filesystem::create_directory(dir_.File("out"));
  }

  // A job with every argument valid, outputs in "out".
  std::vector<std::string> ValidArgs() const {
    // Input is absolute, while the six outputs are relative and resolve against the working
    // directory that Run sets.
    return {"NONE", "MACELES", "USER", dir_.File("in.cif"), "out/cmp.txt", "out/alerts.rtf",
            "out/a.png", "out/b.png", "out/c.png", "out/out.cif"};
  }

  ProcessResult Run(const std::vector<std::string>& args,
                    StdoutMode mode = StdoutMode::kPipe) const {
    ProcessOptions options;
    // The scratch folder as working directory makes relative arguments and the "{dir}"
    // expectations refer to the same place.
    options.working_directory = dir_.path();
    options.stdout_mode = mode;
    return RunProcess(program_, args, options);
  }

  ScratchDir dir_;
  std::string program_;
};

TEST_F(ProgramTest, UsageTextHasItsColumns) {
  std::string usage = ExpectedUsage();
  std::vector<std::string> lines;
  // Splits on newlines. Because the text ends with one, the last find lands on the final newline
  // and start reaches size, giving exactly 35 lines with no empty trailing entry.
  for (size_t start = 0; start < usage.size();) {
    size_t end = usage.find('\n', start);
    lines.push_back(usage.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 35u);
  // Takes a 1-based usage line and returns the 1-based column of its first colon. For "
  // atom_filtering          :" the colon is at index 26, so the column is 27.
  auto colon_column = [&](int line) { return lines[line - 1].find(':') + 1; };
  for (int line = 8; line <= 13; ++line) EXPECT_EQ(colon_column(line), 27u) << line;
  for (int line = 14; line <= 16; ++line) EXPECT_EQ(colon_column(line), 34u) << line;
  EXPECT_EQ(colon_column(17), 24u);
  for (int line = 29; line <= 35; ++line) EXPECT_EQ(colon_column(line), 24u) << line;
}

TEST_F(ProgramTest, ChecksInOrderWithTheirLines) {
  struct Case {
    std::string name;
    std::vector<std::string> args;  // "{in}" stands for the valid input, "{dir}" for the folder
    int exit_code;
    std::string err;
    std::string out = "";  // besides the settings loader's lines
  };
  // The output directories are checked after the input summary is printed.
  const std::string kSummary =
      "[INFO] Input CIF summary: DataName='sample', Formula='C6 H6', Cell='5.1 x 6.2 x 7.3'\n";
  // The built-in list, because the settings written in SetUp carry no energy_calc_values.
  const std::string kEnergyWords =
      "UMA_S_OMC25, MACELES, MACE_OFF_24_L, MACE_POLAR_OMOL25, UMA_L_OMOL25, TRUE_FULL_DFT, "
      "TURBO_QUANTREL";
  // An existing folder with a CIF name, so the input check rejects a path that exists but is not a
  // file.
  std::filesystem::create_directory(dir_.File("a dir.cif"));
  // Checks run in this order and only the first failure is reported: argument count (exactly ten),
  // then the three words in order, then the input file, then output paths. Lowercase "symmetry"
  // and "maceles" pass, but "NONE " with a trailing blank does not. "missing/../gone" is reported
  // as the scratch folder's gone, so the .. is folded by name before the folder is checked.
  const std::vector<Case> kCases = {
      {"no arguments", {}, 1, ExpectedUsage()},
      {"nine", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 1, ExpectedUsage()},
      {"eleven", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, 1, ExpectedUsage()},
      {"two wrong words, first reported",
       {"BAD", "WORSE", "USER", "{in}", "o", "o", "o", "o", "o", "o"}, 2,
       "[ERROR] Invalid atom_filtering value: 'BAD'. Allowed: NONE, SYMMETRY, ADVANCED\n"},
      {"energy word", {"symmetry", "MACE_OFF_24_M", "USER", "{in}", "o", "o", "o", "o", "o", "o"},
       2, "[ERROR] Invalid energy_calculation value: 'MACE_OFF_24_M'. Allowed: " + kEnergyWords +
              "\n"},
      {"user mode word with an apostrophe",
       {"NONE", "maceles", "it's", "{in}", "o", "o", "o", "o", "o", "o"}, 2,
       "[ERROR] Invalid power_user_mode value: 'it's'. Allowed: USER, POWERUSER\n"},
      {"word with a blank",
       {"NONE ", "MACELES", "USER", "{in}", "o", "o", "o", "o", "o", "o"}, 2,
       "[ERROR] Invalid atom_filtering value: 'NONE '. Allowed: NONE, SYMMETRY, ADVANCED\n"},
      {"input missing, output missing too",
       {"NONE", "MACELES", "USER", "nope.cif", "x/o", "o", "o", "o", "o", "o"}, 3,
       "[ERROR] Input CIF file not found: 'nope.cif'\n"},
      {"input is a directory",
       {"NONE", "MACELES", "USER", "a dir.cif", "o", "o", "o", "o", "o", "o"}, 3,
       "[ERROR] Input CIF file not found: 'a dir.cif'\n"},
      {"input empty", {"NONE", "MACELES", "USER", "", "o", "o", "o", "o", "o", "o"}, 3,
       "[ERROR] Input CIF file not found: ''\n"},
      {"relative output in a missing directory, first of two reported",
       {"NONE", "MACELES", "USER", "{in}", "o.txt", "o.rtf", "missing/../gone/a.png",
        "other/b.png", "o", "o"},
       5, "[ERROR] Output directory does not exist: '{dir}/gone' (for file 'missing/../gone/a.png')\n",
       kSummary},
      {"absolute output in a missing directory",
       {"NONE", "MACELES", "USER", "{in}", "o", "o", "o", "o", "o", "{dir}/none/out.cif"}, 5,
       "[ERROR] Output directory does not exist: '{dir}/none' (for file '{dir}/none/out.cif')\n",
       kSummary},
      {"output empty", {"NONE", "MACELES", "USER", "{in}", "o", "", "o", "o", "o", "o"}, 5,
       "[ERROR] Output path is empty or blank: ''\n", kSummary},
      {"output blanks", {"NONE", "MACELES", "USER", "{in}", "o", "o", "o", "o", "   ", "o"}, 5,
       "[ERROR] Output path is empty or blank: '   '\n", kSummary},
  };
  // Puts the scratch paths into both the arguments and the expected error text, so both sides are
  // built from the same values.
  auto fill = [&](std::string text) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", dir_.File("in.cif")},
                              {"{dir}", dir_.path()}}) {
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(fill(arg));
    ProcessResult result = Run(args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(result.err, fill(c.err)) << c.name;
    // DropSettingsLines removes the settings loader's report, so out holds only the driver's
    // lines: empty, or the input summary for cases that reach the output check.
    EXPECT_EQ(testing::DropSettingsLines(result.out), c.out) << c.name;
    // The driver writes no output before the analysis starts.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("out"))) << c.name;
  }
}

// A launching application may close its end early or start the program without
// a standard output: the run must go on and end exactly as with a reader.
TEST_F(ProgramTest, MissingOrClosedStandardOutputChangesNothing) {
  // Runs both a complete job and one rejected at its first word, so a successful end and an early
  // exit 2 are each compared against the piped run.
  for (const std::vector<std::string>& args :
       {ValidArgs(), std::vector<std::string>{"BAD", "MACELES", "USER", dir_.File("in.cif"), "o",
                                              "o", "o", "o", "o", "o"}}) {
    ProcessResult piped = Run(args);
    // The piped run is the baseline, and it must itself end without a signal.
    ASSERT_EQ(piped.term_signal, 0);
    for (StdoutMode mode : {StdoutMode::kClosed, StdoutMode::kReaderGone}) {
      ProcessResult result = Run(args, mode);
      EXPECT_EQ(result.term_signal, 0);
      // Only the exit code and standard error are compared, since standard output cannot match
      // when there is none or it has no reader.
      EXPECT_EQ(result.exit_code, piped.exit_code);
      EXPECT_EQ(result.err, piped.err);
    }
  }
}

}  // namespace
}  // namespace tolvarine

/*
 * Runs a copy of the program placed in a scratch folder and checks how it treats the
 * appsettings.json beside it. A missing file is created with the default text. An empty or
 * malformed file is reported with a warning and left as it is, and the built-in values are used
 * instead. A file that loads replaces the built-in word lists with its own. Standard output is
 * compared after MaskTimes, so expected lines carry [--:--:--] in place of each time. Concurrent
 * and size-limited first runs must leave the settings file either absent or whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/usage_text.h"
#include "support/child_process.h"
#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::ChildProcess;
using testing::CopyProgramInto;
using testing::FolderNames;
using testing::MaskTimes;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteFileBytes;

// The exact bytes a run writes when it finds no settings file. Tests compare whole files against
// it, so its mixed line ends, trailing blanks and comments must match the program's output byte
// for byte. Its nine energy words differ from the list in kBuiltInEnergyLine, which is how a test
// tells a loaded file from the fallback.
const char kDefaultFile[] =
    "{\n"
    "  /* Random delay range per analysis phase (seconds) */\n"
    "  /* Set both to 0 for instant output. */\n"
    "  \"min_delay_sec\": 1,\n"
    "  \"max_delay_sec\": 5,\n"
    "\n"
    "  /* Set to true to randomly simulate analysis errors during phases. */\n"
    "  \"emulate_errors\": false,\n"
    "\n"
    "  /* Probability [0.0\xE2\x80\x93"
    "1.0] of an error occurring per phase. */\r\n"
    "  /* 0.0 = never, 0.25 = 25% chance, 1.0 = always.  */\r\n"
    "  /* Only effective when emulate_errors is true. */           \n"
    "  \"error_probability\": 0.00,\n"
    "\n"
    "\n"
    "  \"atom_filtering_values\": [\"NONE\", \"SYMMETRY\", \"ADVANCED\"],\n"
    "\n"
    "  \"energy_calc_values\": [\"UMA_OMC25_S\",\n"
    "                         \"UMA_OMC25_M\",\n"
    "                         \"UMA_OMOL25_S\",\n"
    "                         \"UMA_OMOL25_M\",\n"
    "                         \"MACELES_S\",\n"
    "                         \"MACE_OFF_24_M\",\n"
    "                         \"MACE_POLAR1_OMOL25_M\",\n"
    "                         \"MACE_POLAR1_OMOL25_L\",\n"
    "                         \"TURBO_QUANTREL\"],\n"
    "\n"
    "  \"power_user_mode_values\": [\"USER\", \"POWERUSER\"]\n"
    "}";

// Report line for the default values: min_delay_sec 1 and max_delay_sec 5 give the delay range,
// false is printed as False and 0.00 as 0 %.
const std::string kConfigLine =
    "[--:--:--] [INFO] Config loaded: delay [1\xE2\x80\x93"
    "5]s, emulate_errors=False, "
    "error_probability=0 %\n";
const std::string kAtomLine =
    "[--:--:--] [INFO] Atom filtering options: NONE, SYMMETRY, ADVANCED\n";
// Built-in energy words, printed when the file holds null. The same list checks arguments on a run
// that creates the file or after a failed parse, which is why MACE_OFF_24_L is accepted there.
const std::string kBuiltInEnergyLine =
    "[--:--:--] [INFO] Energy calculation options: UMA_S_OMC25, MACELES, MACE_OFF_24_L, "
    "MACE_POLAR_OMOL25, UMA_L_OMOL25, TRUE_FULL_DFT, TURBO_QUANTREL\n";
const std::string kPowerLine = "[--:--:--] [INFO] Power user mode options: USER, POWERUSER\n";

// Warning printed when the settings text cannot be used; message is the parser's reason. In every
// expected output it is the last line of the settings report, with no fallback lines after it.
std::string Failed(const std::string& message) {
  return "[--:--:--] [WARN] Failed to parse appsettings.json (" + message + "). Using defaults.\n";
}

// A copy of the program in a scratch folder, so the settings file beside it
// belongs to the test.
class ProgramSettingsTest : public ::testing::Test {
 protected:
  // dir_ is declared before program_ and settings_path_, so it is built first and its folder
  // exists when the program is copied into it. canonical resolves links so the path matches the
  // absolute path the program prints in its messages.
  ProgramSettingsTest()
      : program_(CopyProgramInto(dir_.path())),
        settings_path_(std::filesystem::canonical(dir_.path()).string() + "/appsettings.json") {}

  // With no arguments the program prints the usage text and exits with 1 after the settings step,
  // which the first test relies on.
  ProcessResult Run(const std::vector<std::string>& args = {}) {
    return RunProcess(program_, args);
  }

  ScratchDir dir_;
  std::string program_;
  std::string settings_path_;
};

// One arrangement of the settings path before a run. out is the whole masked standard output, so
// each case also fixes which report lines come before the program stops.
struct SettingsFileCase {
  const char* name;
  std::optional<std::string> file;  // none: no settings file
  bool directory;                   // a directory in the settings file's place
  std::string out;                  // after MaskTimes; filled with the path below
};

TEST_F(ProgramSettingsTest, BadSettingsFileNeverStopsTheRun) {
  const std::string missing_line =
      "[--:--:--] [INFO] appsettings.json not found \xE2\x80\x94 creating with defaults at: " +
      settings_path_ + "\n";
  // null text loads as all defaults and prints the full report. In "null list" the keys before the
  // null one still apply: min_delay_sec 3 with the default maximum 5 gives a delay range of 3 to
  // 5, printed before the warning.
  const SettingsFileCase kCases[] = {
      {"missing", std::nullopt, false, missing_line},
      {"directory", std::nullopt, true,
       missing_line + "[--:--:--] [WARN] Could not write appsettings.json: Could not create '" +
           settings_path_ + "': Is a directory\n"},
      {"empty", "", false,
       Failed("Expected an object or null, found the end of the text at line 1, column 1.")},
      {"malformed", "{\n  \"min_delay_sec\" 1\n}", false,
       Failed("Expected ':' after a property name at line 2, column 19.")},
      {"null", "null", false, kConfigLine + kAtomLine + kBuiltInEnergyLine + kPowerLine},
      {"null list", "{\"min_delay_sec\": 3, \"energy_calc_values\": null}", false,
       "[--:--:--] [INFO] Config loaded: delay [3\xE2\x80\x93"
       "5]s, emulate_errors=False, "
       "error_probability=0 %\n" +
           kAtomLine + Failed("\"energy_calc_values\" is null, not a list")},
  };
  for (const SettingsFileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // remove_all clears both a file and the directory an earlier case may have left, so each case
    // starts with nothing at the path.
    std::filesystem::remove_all(settings_path_);
    if (c.directory) std::filesystem::create_directory(settings_path_);
    if (c.file.has_value()) WriteFileBytes(settings_path_, *c.file);

    ProcessResult result = Run();
    EXPECT_EQ(MaskTimes(result.out), c.out);
    // Every case ends the same way, usage on standard error and exit code 1, so no settings
    // problem stops the run before the argument check.
    EXPECT_EQ(result.err, std::string(kUsageText) + "\n");
    EXPECT_EQ(result.exit_code, 1);

    // A bad file is never overwritten with defaults: it must still hold its own bytes. A missing
    // one must now hold kDefaultFile, as value_or supplies for the nullopt cases.
    if (c.directory) {
      EXPECT_TRUE(std::filesystem::is_directory(settings_path_));
    } else {
      EXPECT_EQ(ReadFileBytes(settings_path_), c.file.value_or(kDefaultFile));
    }
  }
}

TEST_F(ProgramSettingsTest, ModeWordsComeFromTheLoadedSettings) {
  // Ten arguments with an absent input file. If the three words are accepted, the run stops at
  // exit 3; if the energy word is rejected, it stops at 2. The exit code therefore shows which
  // word list was in force.
  const std::vector<std::string> args = {
      "NONE", "MACE_OFF_24_L", "USER", dir_.File("absent.cif"), "a", "b", "c", "d", "e", "f"};
  const std::string not_found =
      "[ERROR] Input CIF file not found: '" + dir_.File("absent.cif") + "'\n";

  // The run that creates the file goes on with the built-in words.
  ProcessResult first = Run(args);
  EXPECT_EQ(first.err, not_found);
  EXPECT_EQ(first.exit_code, 3);

  // The next run reads the file and its nine energy words.
  ProcessResult next = Run(args);
  EXPECT_EQ(MaskTimes(next.out),
            kConfigLine + kAtomLine +
                "[--:--:--] [INFO] Energy calculation options: UMA_OMC25_S, UMA_OMC25_M, "
                "UMA_OMOL25_S, UMA_OMOL25_M, MACELES_S, MACE_OFF_24_M, MACE_POLAR1_OMOL25_M, "
                "MACE_POLAR1_OMOL25_L, TURBO_QUANTREL\n" +
                kPowerLine);
  EXPECT_EQ(next.err,
            "[ERROR] Invalid energy_calculation value: 'MACE_OFF_24_L'. Allowed: UMA_OMC25_S, "
            "UMA_OMC25_M, UMA_OMOL25_S, UMA_OMOL25_M, MACELES_S, MACE_OFF_24_M, "
            "MACE_POLAR1_OMOL25_M, MACE_POLAR1_OMOL25_L, TURBO_QUANTREL\n");
  EXPECT_EQ(next.exit_code, 2);

  // A file that fails to load gives the built-in words again.
  WriteFileBytes(settings_path_, "{\"energy_calc_values\": [\"X\"],}");
  // The comma before the closing brace makes the text unparsable, so the list holding only X is
  // dropped and MACE_OFF_24_L passes again.
  ProcessResult broken = Run(args);
  EXPECT_EQ(broken.err, not_found);
  EXPECT_EQ(broken.exit_code, 3);
}

// First runs started together on a folder without settings file: each finds
// no file, or the whole file of another, and one whole file stays.
TEST_F(ProgramSettingsTest, ConcurrentFirstRunsSeeNoFileOrTheWholeDefaultFile) {
  const std::string missing_line =
      "[--:--:--] [INFO] appsettings.json not found \xE2\x80\x94 creating with defaults at: " +
      settings_path_ + "\n";
  const std::string loaded_lines =
      kConfigLine + kAtomLine +
      "[--:--:--] [INFO] Energy calculation options: UMA_OMC25_S, UMA_OMC25_M, UMA_OMOL25_S, "
      "UMA_OMOL25_M, MACELES_S, MACE_OFF_24_M, MACE_POLAR1_OMOL25_M, MACE_POLAR1_OMOL25_L, "
      "TURBO_QUANTREL\n" +
      kPowerLine;
  // Eight simultaneous first runs, repeated five times so that more than one interleaving is
  // likely to be met.
  constexpr int kRounds = 5;
  constexpr int kRuns = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(settings_path_);
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
      // All children are started before any is awaited, so their first runs overlap.
      runs.push_back(std::make_unique<ChildProcess>(program_, std::vector<std::string>{}));
    }
    for (auto& run : runs) {
      ProcessResult result = run->Finish();
      std::string out = MaskTimes(result.out);
      // Either the run saw no file and printed only the creation line, or it saw a complete file
      // and printed the full report. A partly written file would have produced a parse warning
      // instead.
      EXPECT_TRUE(out == missing_line || out == loaded_lines) << out;
      EXPECT_EQ(result.exit_code, 1);
    }
    // However the runs interleaved, one complete default file remains.
    EXPECT_EQ(ReadFileBytes(settings_path_), kDefaultFile);
    for (const std::string& name : FolderNames(dir_.path())) {
      // No entry with the .tolvarine- prefix may be left in the folder once all runs have ended.
      EXPECT_FALSE(name.starts_with(".tolvarine-")) << name;
    }
  }
}

// A default file that cannot be written whole leaves no file, so the next
// run finds none and writes it.
TEST_F(ProgramSettingsTest, FailedDefaultFileIsWrittenByTheNextRun) {
  ProcessOptions limited;
  limited.file_size_limit = 500;  // less than the 959 bytes of the file
  // The size limit applies to the child, so its write of the default file fails with "File too
  // large".
  ProcessResult first = RunProcess(program_, {}, limited);
  const std::string missing_line =
      "[--:--:--] [INFO] appsettings.json not found \xE2\x80\x94 creating with defaults at: " +
      settings_path_ + "\n";
  EXPECT_EQ(MaskTimes(first.out), missing_line +
                                      "[--:--:--] [WARN] Could not write appsettings.json: Could "
                                      "not write '" + settings_path_ + "': File too large\n");
  EXPECT_EQ(first.exit_code, 1);
  // The failed write leaves neither a partial settings file nor any other new entry: only the
  // copied program and its data folder remain.
  EXPECT_FALSE(std::filesystem::exists(settings_path_));
  EXPECT_EQ(FolderNames(dir_.path()), (std::vector<std::string>{"Tolvarine", "data"}));

  // The next run again finds no file, prints only the creation line and writes the file whole.
  ProcessResult next = Run();
  EXPECT_EQ(MaskTimes(next.out), missing_line);
  EXPECT_EQ(ReadFileBytes(settings_path_), kDefaultFile);
}

}  // namespace
}  // namespace tolvarine

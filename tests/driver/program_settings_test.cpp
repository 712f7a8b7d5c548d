#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/usage_text.h"
#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::CopyProgramInto;
using testing::MaskTimes;
using testing::ProcessResult;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteFileBytes;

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

const std::string kConfigLine =
    "[--:--:--] [INFO] Config loaded: delay [1\xE2\x80\x93"
    "5]s, emulate_errors=False, "
    "error_probability=0 %\n";
const std::string kAtomLine =
    "[--:--:--] [INFO] Atom filtering options: NONE, SYMMETRY, ADVANCED\n";
const std::string kBuiltInEnergyLine =
    "[--:--:--] [INFO] Energy calculation options: UMA_S_OMC25, MACELES, MACE_OFF_24_L, "
    "MACE_POLAR_OMOL25, UMA_L_OMOL25, TRUE_FULL_DFT, TURBO_QUANTREL\n";
const std::string kPowerLine = "[--:--:--] [INFO] Power user mode options: USER, POWERUSER\n";

std::string Failed(const std::string& message) {
  return "[--:--:--] [WARN] Failed to parse appsettings.json (" + message + "). Using defaults.\n";
}

// A copy of the program in a scratch folder, so the settings file beside it
// belongs to the test.
class ProgramSettingsTest : public ::testing::Test {
 protected:
  ProgramSettingsTest()
      : program_(CopyProgramInto(dir_.path())),
        settings_path_(std::filesystem::canonical(dir_.path()).string() + "/appsettings.json") {}

  ProcessResult Run(const std::vector<std::string>& args = {}) {
    return RunProcess(program_, args);
  }

  ScratchDir dir_;
  std::string program_;
  std::string settings_path_;
};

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
    std::filesystem::remove_all(settings_path_);
    if (c.directory) std::filesystem::create_directory(settings_path_);
    if (c.file.has_value()) WriteFileBytes(settings_path_, *c.file);

    ProcessResult result = Run();
    EXPECT_EQ(MaskTimes(result.out), c.out);
    EXPECT_EQ(result.err, std::string(kUsageText) + "\n");
    EXPECT_EQ(result.exit_code, 1);

    if (c.directory) {
      EXPECT_TRUE(std::filesystem::is_directory(settings_path_));
    } else {
      EXPECT_EQ(ReadFileBytes(settings_path_), c.file.value_or(kDefaultFile));
    }
  }
}

TEST_F(ProgramSettingsTest, ModeWordsComeFromTheLoadedSettings) {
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
  ProcessResult broken = Run(args);
  EXPECT_EQ(broken.err, not_found);
  EXPECT_EQ(broken.exit_code, 3);
}

}  // namespace
}  // namespace tolvarine

/*
 * Drives AppSettings::LoadOrCreate and WriteDefaults against files in a scratch directory. A
 * recording console and a fixed clock let every log line be compared byte for byte. A typical case
 * writes the file's bytes, loads them, and checks the whole log, the loaded values bit for bit,
 * and that the file is left unchanged. The expected log is built from helpers that mirror the
 * loader's lines: one config line, three option lines, or one warning that names the failure.
 * Other tests cover a missing file being created and then read on the next run, unwritable and
 * unreadable paths, console failures and the filling of the template's placeholders.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "settings/app_settings.h"
#include "settings/app_settings_extensions.h"
#include "support/recording_console.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::FixedClock;
using testing::ReadFileBytes;
using testing::RecordingConsole;
using testing::ScratchDir;
using testing::WriteFileBytes;

// The default file, line by line as the operator sees it.
std::string ExpectedDefaultFile() {
  // The lines of the default file as written, kept exact down to blank lines, alignment and the
  // trailing spaces after the third probability comment.
  static const char* const kLines[] = {
      "{",
      "  /* Random delay range per analysis phase (seconds) */",
      "  /* Set both to 0 for instant output. */",
      "  \"min_delay_sec\": 1,",
      "  \"max_delay_sec\": 5,",
      "",
      "  /* Set to true to randomly simulate analysis errors during phases. */",
      "  \"emulate_errors\": false,",
      "",
      "  /* Probability [0.0\u20131.0] of an error occurring per phase. */",
      "  /* 0.0 = never, 0.25 = 25% chance, 1.0 = always.  */",
      "  /* Only effective when emulate_errors is true. */           ",
      "  \"error_probability\": 0.00,",
      "",
      "",
      "  \"atom_filtering_values\": [\"NONE\", \"SYMMETRY\", \"ADVANCED\"],",
      "",
      "  \"energy_calc_values\": [\"UMA_OMC25_S\",",
      "                         \"UMA_OMC25_M\",",
      "                         \"UMA_OMOL25_S\",",
      "                         \"UMA_OMOL25_M\",",
      "                         \"MACELES_S\",",
      "                         \"MACE_OFF_24_M\",",
      "                         \"MACE_POLAR1_OMOL25_M\",",
      "                         \"MACE_POLAR1_OMOL25_L\",",
      "                         \"TURBO_QUANTREL\"],",
      "",
      "  \"power_user_mode_values\": [\"USER\", \"POWERUSER\"]",
      "}",
  };
  // Joins the lines with LF, except after the lines at index 9 and 10, the first two probability
  // comments, which end in CR LF. The last line gets no line break. The result is 959 bytes, the
  // size the creation test checks.
  std::string text;
  for (size_t i = 0; i < std::size(kLines); ++i) {
    text += kLines[i];
    if (i == 9 || i == 10) {
      text += "\r\n";
    } else if (i + 1 < std::size(kLines)) {
      text += "\n";
    }
  }
  return text;
}

// Built-in energy words as the option line shows them, joined by ", ".
const char kBuiltInEnergy[] =
    "UMA_S_OMC25, MACELES, MACE_OFF_24_L, MACE_POLAR_OMOL25, UMA_L_OMOL25, TRUE_FULL_DFT, "
    "TURBO_QUANTREL";
// Energy words the default file carries, which differ from the built-in ones. A run that reads the
// file shows these words instead.
const char kFileEnergy[] =
    "UMA_OMC25_S, UMA_OMC25_M, UMA_OMOL25_S, UMA_OMOL25_M, MACELES_S, MACE_OFF_24_M, "
    "MACE_POLAR1_OMOL25_M, MACE_POLAR1_OMOL25_L, TURBO_QUANTREL";

// An info line as the console records it: the fixed clock's time, the level inside the console's
// markup tags, the message and a newline.
std::string Info(const std::string& message) {
  return "[09:05:07] {c7}[INFO] {reset}" + message + "\n";
}

// Same shape as Info with the WARN level and its own tag.
std::string Warn(const std::string& message) {
  return "[09:05:07] {c14}[WARN] {reset}" + message + "\n";
}

// The config summary line: the two delays joined by a separator, the switch written True or False,
// and the probability as a whole percent.
std::string ConfigLine(const std::string& delays, const std::string& emulate,
                       const std::string& percent) {
  return Info("Config loaded: delay [" + delays + "]s, emulate_errors=" + emulate +
              ", error_probability=" + percent);
}

// The three option lines, in the order atom filtering, energy calculation, power user mode.
std::string OptionLines(const std::string& atoms, const std::string& energy,
                        const std::string& power) {
  return Info("Atom filtering options: " + atoms) + Info("Energy calculation options: " + energy) +
         Info("Power user mode options: " + power);
}

// Option lines of the built-in lists, shared by every case that keeps them.
const std::string kBuiltInOptions =
    OptionLines("NONE, SYMMETRY, ADVANCED", kBuiltInEnergy, "USER, POWERUSER");
// Log of a run that ends with the built-in values: delays 1 to 5, switch off, 0 %, built-in lists.
const std::string kBuiltInLines = ConfigLine(
                                      "1\xE2\x80\x93"
                                      "5",
                                      "False", "0 %") +
                                  kBuiltInOptions;

// Reader failures, list failures and read failures all end in this one warning, after which the
// built-in settings are used.
std::string Failed(const std::string& message) {
  return Warn("Failed to parse appsettings.json (" + message + "). Using defaults.");
}

// The scalar results a case expects after the loader has normalised them.
struct LoadedValues {
  int32_t min_delay;
  int32_t max_delay;
  bool emulate;
  double probability;
};

// Minimum 1, maximum 5, switch off and probability +0.0, the values of a default AppSettings as
// these tests check them.
constexpr LoadedValues kBuiltInValues = {1, 5, false, 0.0};

struct LoadCase {
  std::string file;  // the bytes of the settings file
  std::string out;   // the whole log
  LoadedValues values;
};

// Each test gets a fresh scratch directory and a path in it that does not exist yet. The console
// and clock are members, so they are in place before any Load. The time in every expected line
// comes from clock_.
class LoadOrCreateTest : public ::testing::Test {
 protected:
  AppSettings Load() { return AppSettings::LoadOrCreate(path_); }

  ScratchDir dir_;
  // Members are initialised in declaration order, so dir_ must stay above path_, which asks it for
  // a file name.
  std::string path_ = dir_.File("appsettings.json");
  RecordingConsole console_{true};
  FixedClock clock_{{9, 5, 7}};
};

// Worked normalisation: negative delays become 0, and a maximum below the minimum is raised to it,
// so -3 and -7 give 0 to 0, and 4 and 2 give 4 to 4. The probability is clamped to 0 to 1: 2.5 and
// 1e400 give 1.0 and -0.2 gives 0.0, while -0 keeps its sign and shows as -0 %. Display rounding:
// 0.999 shows as 100 % but stays 0.999, 0.125 shows as 12 %, 0.875 as 88 %, and 0.015 and 0.005 as
// 1 %. A null list passes the reader but fails at its own option line, after the lines before it
// have been logged.
TEST_F(LoadOrCreateTest, ReadsNormalisesAndReports) {
  static const LoadCase kCases[] = {
      {"null", kBuiltInLines, kBuiltInValues},
      {"{}", kBuiltInLines, kBuiltInValues},
      {"\xEF\xBB\xBF{\"min_delay_sec\": 2}",
       ConfigLine("2\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           kBuiltInOptions,
       {2, 5, false, 0.0}},
      {std::string("\xFF\xFE{\0}\0", 6), kBuiltInLines, kBuiltInValues},  // UTF-16 LE
      {R"({"min_delay_sec": -3, "max_delay_sec": -7})",
       ConfigLine("0\xE2\x80\x93"
                  "0",
                  "False", "0 %") +
           kBuiltInOptions,
       {0, 0, false, 0.0}},
      {R"({"min_delay_sec": 4, "max_delay_sec": 2})",
       ConfigLine("4\xE2\x80\x93"
                  "4",
                  "False", "0 %") +
           kBuiltInOptions,
       {4, 4, false, 0.0}},
      {R"({"min_delay_sec": 0, "max_delay_sec": 0})",
       ConfigLine("0\xE2\x80\x93"
                  "0",
                  "False", "0 %") +
           kBuiltInOptions,
       {0, 0, false, 0.0}},
      {R"({"min_delay_sec": -2147483648, "max_delay_sec": 2147483647, "emulate_errors": true})",
       ConfigLine("0\xE2\x80\x93"
                  "2147483647",
                  "True", "0 %") +
           kBuiltInOptions,
       {0, 2147483647, true, 0.0}},
      {R"({"error_probability": 2.5})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "100 %") +
           kBuiltInOptions,
       {1, 5, false, 1.0}},
      {R"({"error_probability": 1e400})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "100 %") +
           kBuiltInOptions,
       {1, 5, false, 1.0}},
      {R"({"error_probability": -0.2})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           kBuiltInOptions,
       {1, 5, false, 0.0}},
      {R"({"error_probability": -0})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "-0 %") +
           kBuiltInOptions,
       {1, 5, false, -0.0}},
      {R"({"error_probability": 0.999})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "100 %") +
           kBuiltInOptions,
       {1, 5, false, 0.999}},
      {R"({"error_probability": 0.004})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           kBuiltInOptions,
       {1, 5, false, 0.004}},
      {R"({"error_probability": 0.125})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "12 %") +
           kBuiltInOptions,
       {1, 5, false, 0.125}},
      {R"({"error_probability": 0.015})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "1 %") +
           kBuiltInOptions,
       {1, 5, false, 0.015}},
      {R"({"error_probability": 0.005})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "1 %") +
           kBuiltInOptions,
       {1, 5, false, 0.005}},
      {R"({"error_probability": 0.875, "emulate_errors": true})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "True", "88 %") +
           kBuiltInOptions,
       {1, 5, true, 0.875}},
      // Lists are shown as they stand; an absent entry is an empty item.
      {R"({"atom_filtering_values": [], "power_user_mode_values": ["", "x"]})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           OptionLines("", kBuiltInEnergy, ", x"),
       kBuiltInValues},
      {R"({"atom_filtering_values": ["NONE", null, "ADVANCED", "NONE"]})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           OptionLines("NONE, , ADVANCED, NONE", kBuiltInEnergy, "USER, POWERUSER"),
       kBuiltInValues},
      {"{\"atom_filtering_values\": [\"\\u00C9T\\u00C9\", \"\xF0\x9F\x98\x80\", \"A\xFF\"]}",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           OptionLines("\xC3\x89T\xC3\x89, \xF0\x9F\x98\x80, A\xEF\xBF\xBD", kBuiltInEnergy,
                       "USER, POWERUSER"),
       kBuiltInValues},
      // An absent list fails where its line would stand.
      {R"({"min_delay_sec": 3, "energy_calc_values": null})",
       ConfigLine("3\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           Info("Atom filtering options: NONE, SYMMETRY, ADVANCED") +
           Failed("\"energy_calc_values\" is null, not a list"),
       kBuiltInValues},
      {R"({"atom_filtering_values": null})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           Failed("\"atom_filtering_values\" is null, not a list"),
       kBuiltInValues},
      {R"({"power_user_mode_values": null})",
       ConfigLine("1\xE2\x80\x93"
                  "5",
                  "False", "0 %") +
           Info("Atom filtering options: NONE, SYMMETRY, ADVANCED") +
           Info(std::string("Energy calculation options: ") + kBuiltInEnergy) +
           Failed("\"power_user_mode_values\" is null, not a list"),
       kBuiltInValues},
      // Reader failures.
      {"", Failed("Expected an object or null, found the end of the text at line 1, column 1."),
       kBuiltInValues},
      {"\xEF\xBB\xBF",
       Failed("Expected an object or null, found the end of the text at line 1, column 1."),
       kBuiltInValues},
      {"{\n  \"min_delay_sec\": 3,\n}",
       Failed("A comma may not stand before '}' at line 3, column 1."), kBuiltInValues},
      {"{\"min_delay_sec\": 3, \"max_delay_sec\": 2.0}",
       Failed("\"max_delay_sec\" must be a whole number from -2147483648 to 2147483647 at line 1, "
              "column 39."),
       kBuiltInValues},
      {"{\xFF}", Failed("Expected a property name in double quotation marks at line 1, column 2."),
       kBuiltInValues},
  };
  // The log is cleared and the file rewritten for each case, so every case starts from its own
  // bytes only.
  for (const LoadCase& c : kCases) {
    SCOPED_TRACE("file: " + c.file);
    console_.out.clear();
    WriteFileBytes(path_, c.file);
    AppSettings settings = Load();
    EXPECT_EQ(console_.out, c.out);
    // Warnings go to the normal output; nothing may reach the error stream.
    EXPECT_EQ(console_.err, "");
    EXPECT_EQ(settings.MinDelaySec, c.values.min_delay);
    EXPECT_EQ(settings.MaxDelaySec, c.values.max_delay);
    EXPECT_EQ(settings.EmulateErrors, c.values.emulate);
    EXPECT_EQ(std::bit_cast<uint64_t>(settings.ErrorProbability),
              std::bit_cast<uint64_t>(c.values.probability));
    // Every failure falls back to the built-in lists in full.
    bool failed = c.out.find("[WARN]") != std::string::npos;
    // A failure is recognised by the WARN tag in the expected log. The scalars have already been
    // compared with kBuiltInValues above, so only the lists are checked here.
    if (failed) {
      EXPECT_TRUE(settings.EnergyCalcValues == AppSettings().EnergyCalcValues);
      EXPECT_TRUE(settings.AtomFilteringValues == AppSettings().AtomFilteringValues);
      EXPECT_TRUE(settings.PowerUserModeValues == AppSettings().PowerUserModeValues);
    }
    // Loading an existing file never rewrites it, whether the file is valid, broken or holds null
    // lists.
    EXPECT_EQ(ReadFileBytes(path_), c.file) << "the file is only read";
  }
}

TEST_F(LoadOrCreateTest, MissingFileIsCreatedAndReadByTheNextRun) {
  // The first run logs only the creation line, with the path as given, and writes the template.
  AppSettings first = Load();
  EXPECT_EQ(console_.out,
            Info("appsettings.json not found \xE2\x80\x94 creating with defaults at: " + path_));
  std::string bytes = ReadFileBytes(path_);
  // The size ties the exact layout, including the two CR LF endings, to the template.
  EXPECT_EQ(bytes.size(), 959u);
  EXPECT_EQ(bytes, ExpectedDefaultFile());
  // This run goes on with the built-in words.
  EXPECT_TRUE(AppSettingsExtensions::IsValidEnergyCalc(first, u"MACE_OFF_24_L"));
  EXPECT_FALSE(AppSettingsExtensions::IsValidEnergyCalc(first, u"MACE_OFF_24_M"));
  EXPECT_TRUE(first.EnergyCalcValues == AppSettings().EnergyCalcValues);

  console_.out.clear();
  // The second run reads the file it found, so the energy words swap: every file word is valid and
  // MACE_OFF_24_L is not.
  AppSettings next = Load();
  EXPECT_EQ(console_.out,
            ConfigLine("1\xE2\x80\x93"
                       "5",
                       "False", "0 %") +
                OptionLines("NONE, SYMMETRY, ADVANCED", kFileEnergy, "USER, POWERUSER"));
  EXPECT_EQ(next.MinDelaySec, 1);
  EXPECT_EQ(next.MaxDelaySec, 5);
  EXPECT_FALSE(next.EmulateErrors);
  // A bit pattern of 0 is +0.0, so the file's 0.00 must not read back as -0.0.
  EXPECT_EQ(std::bit_cast<uint64_t>(next.ErrorProbability), 0u);
  for (const char16_t* word :
       {u"UMA_OMC25_S", u"UMA_OMC25_M", u"UMA_OMOL25_S", u"UMA_OMOL25_M", u"MACELES_S",
        u"MACE_OFF_24_M", u"MACE_POLAR1_OMOL25_M", u"MACE_POLAR1_OMOL25_L", u"TURBO_QUANTREL"}) {
    EXPECT_TRUE(AppSettingsExtensions::IsValidEnergyCalc(next, word)) << Utf16ToUtf8(word);
  }
  EXPECT_FALSE(AppSettingsExtensions::IsValidEnergyCalc(next, u"MACE_OFF_24_L"));
  EXPECT_EQ(ReadFileBytes(path_), ExpectedDefaultFile()) << "the next run leaves it as it is";
}

// A console that refuses a line is no fault of the file: the guard over the
// file's lines lets the failure pass on, also when the console would take the
// warning after it, and so does the line on a missing file.
TEST_F(LoadOrCreateTest, ConsoleFailurePassesOn) {
  // The first body takes the path that reads an existing file. The second removes the file, so the
  // creation line is written instead.
  testing::ExpectConsoleFailurePassesOn([&] {
    WriteFileBytes(path_, R"({"min_delay_sec": 0})");
    Load();
  });
  testing::ExpectConsoleFailurePassesOn([&] {
    std::filesystem::remove(path_);
    Load();
  });
}

TEST_F(LoadOrCreateTest, MissingLineNamesThePathAsGiven) {
  // The path is logged exactly as passed, with its doubled slash and dot segment, while the file
  // itself lands at the plain place in the directory.
  std::string path = dir_.path() + "//./settings.custom";
  AppSettings settings = AppSettings::LoadOrCreate(path);
  EXPECT_EQ(console_.out,
            Info("appsettings.json not found \xE2\x80\x94 creating with defaults at: " + path));
  EXPECT_EQ(ReadFileBytes(dir_.File("settings.custom")), ExpectedDefaultFile());
}

// Both cases log the creation line first, then a warning that carries the system's reason, and
// still return the built-in lists.
TEST_F(LoadOrCreateTest, UnwritableDefaultFileIsReported) {
  struct UnwritableCase {
    std::string path;
    std::string reason;
  };
  // A directory standing at path_ makes the first case fail to create the file there.
  std::filesystem::create_directory(path_);
  const UnwritableCase kCases[] = {
      {path_, "Is a directory"},
      {dir_.File("missing/appsettings.json"), "No such file or directory"},
  };
  for (const UnwritableCase& c : kCases) {
    console_.out.clear();
    AppSettings settings = AppSettings::LoadOrCreate(c.path);
    EXPECT_EQ(console_.out,
              Info("appsettings.json not found \xE2\x80\x94 creating with defaults at: " + c.path) +
                  Warn("Could not write appsettings.json: Could not create '" + c.path +
                       "': " + c.reason))
        << c.path;
    EXPECT_TRUE(settings.EnergyCalcValues == AppSettings().EnergyCalcValues) << c.path;
  }
  // The second case fails because WriteDefaults does not create parent directories.
  EXPECT_FALSE(DirectoryExists(dir_.File("missing"))) << "no directory is created";
}

// The read failure is reported through the same parse-failure warning with the system's reason,
// and the built-in values are used; the minimum delay of 1 shows this. The test is skipped where
// the file does not exist.
TEST_F(LoadOrCreateTest, UnreadableFileGivesTheBuiltInSettings) {
  // Opening works but every read fails, even for a privileged user.
  const std::string path = "/proc/self/mem";
  if (!FileExists(path)) GTEST_SKIP() << "no " << path;
  AppSettings settings = AppSettings::LoadOrCreate(path);
  EXPECT_EQ(console_.out, Failed("Could not read '/proc/self/mem': Input/output error"));
  EXPECT_EQ(settings.MinDelaySec, 1);
}

// The template takes its scalars from the settings passed in. The probability is written with two
// decimals, so 0.125 becomes 0.12 and -0.0 becomes -0.00, while the option lists stay as in the
// default file. A successful write logs nothing.
TEST(WriteDefaultsTest, FillsThePlaceholdersFromTheSettings) {
  ScratchDir dir;
  RecordingConsole console;
  AppSettings settings;
  settings.MinDelaySec = -2;
  settings.MaxDelaySec = 30;
  settings.EmulateErrors = true;
  settings.ErrorProbability = 0.125;
  std::string path = dir.File("appsettings.json");
  AppSettings::WriteDefaults(path, settings);
  std::string expected = ExpectedDefaultFile();
  auto replace = [&expected](const std::string& from, const std::string& to) {
    expected.replace(expected.find(from), from.size(), to);
  };
  replace("\"min_delay_sec\": 1,", "\"min_delay_sec\": -2,");
  replace("\"max_delay_sec\": 5,", "\"max_delay_sec\": 30,");
  replace("\"emulate_errors\": false,", "\"emulate_errors\": true,");
  replace("\"error_probability\": 0.00,", "\"error_probability\": 0.12,");
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(console.out, "");

  // The second write reuses expected, which already holds the other replacements, so only the
  // probability text changes.
  settings.ErrorProbability = -0.0;
  std::string other = dir.File("other.json");
  AppSettings::WriteDefaults(other, settings);
  replace("\"error_probability\": 0.12,", "\"error_probability\": -0.00,");
  EXPECT_EQ(ReadFileBytes(other), expected);
}

// An existing file keeps its bytes and nothing is logged. The directory count of 1 shows that no
// second file remains beside it.
TEST(WriteDefaultsTest, KeepsAFileThatIsAlreadyThere) {
  // Another first run may have written it since this run found none.
  ScratchDir dir;
  RecordingConsole console;
  std::string path = dir.File("appsettings.json");
  WriteFileBytes(path, "{\"min_delay_sec\": 3}");
  AppSettings::WriteDefaults(path, AppSettings());
  EXPECT_EQ(ReadFileBytes(path), "{\"min_delay_sec\": 3}");
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left";
}

}  // namespace
}  // namespace tolvarine

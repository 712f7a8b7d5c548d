#include "driver/program.h"

#include <exception>
#include <string_view>

#include "cif/cif_summary.h"
#include "cif/cif_validator.h"
#include "driver/usage_text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process_signals.h"
#include "platform/standard_streams.h"
#include "platform/text.h"
#include "reporting/exit_code.h"
#include "settings/app_settings.h"
#include "settings/app_settings_extensions.h"
#include "simulation/analysis_simulator.h"

namespace tolvarine {

namespace {

constexpr size_t kArgumentCount = 10;
constexpr size_t kFirstOutputArgument = 4;  // zero-based: arguments 5 to 10

void WriteErrorLine(std::string_view text) {
  GetConsole().Write(ConsoleStream::kErr, std::string(text) + std::string(kNewLine));
}

// One failed check's line. Its values come from outside the program (the
// arguments, allowed words from the settings file, a read failure quoting a
// path), so the whole line is shown through DisplayText; the line's own words
// hold no control character.
int Fail(ExitCode code, std::string_view line) {
  WriteErrorLine(DisplayText(line));
  return static_cast<int>(code);
}

// The allowed words as the error line lists them; the loaded settings always
// hold the three lists.
std::string AllowedWords(const std::optional<WordList>& list) {
  return list.has_value() ? JoinWords(*list) : std::string();
}

using WordCheck = bool (*)(const AppSettings&, std::u16string_view);

struct ModeArgument {
  std::string_view name;
  WordCheck check;
  const std::optional<WordList> AppSettings::*list;
};

constexpr ModeArgument kModeArguments[] = {
    {"atom_filtering", &AppSettingsExtensions::IsValidAtomFiltering,
     &AppSettings::AtomFilteringValues},
    {"energy_calculation", &AppSettingsExtensions::IsValidEnergyCalc,
     &AppSettings::EnergyCalcValues},
    {"power_user_mode", &AppSettingsExtensions::IsValidPowerUserMode,
     &AppSettings::PowerUserModeValues},
};

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

int Program::Main(const std::vector<std::string>& args) {
  AppSettings settings =
      AppSettings::LoadOrCreate(JoinPath(ExecutableDirectory(), kSettingsFileName));

  if (args.size() != kArgumentCount) {
    WriteErrorLine(kUsageText);
    return static_cast<int>(ExitCode::BadArguments);
  }

  for (size_t i = 0; i < std::size(kModeArguments); ++i) {
    const ModeArgument& mode = kModeArguments[i];
    if (!mode.check(settings, Utf8ToUtf16(args[i]))) {
      return Fail(ExitCode::InvalidEnum, "[ERROR] Invalid " + std::string(mode.name) +
                                             " value: '" + args[i] + "'. Allowed: " +
                                             AllowedWords(settings.*mode.list));
    }
  }

  const std::string& input = args[3];
  if (!FileExists(input)) {
    return Fail(ExitCode::InputFileNotFound, "[ERROR] Input CIF file not found: '" + input + "'");
  }

  std::u16string error;
  if (!CifValidator::ValidateFile(input, error, /*strict=*/false)) {
    return Fail(ExitCode::InputFileInvalid, "[ERROR] Input CIF file is not valid CIF format: '" +
                                                input + "' Error: " + Utf16ToUtf8(error));
  }

  CifSummary summary;
  try {
    InputFile stream(input);
    summary = CifSummary::QuickAnalyzeCifAsync(stream).get();
    stream.Close();
  } catch (...) {
    // Any failure to read the input leaves the default summary, which lacks
    // the minimum data and so ends the run below.
  }
  if (!summary.HasMinimumData) {
    return Fail(ExitCode::InputFileInvalid,
                "[ERROR] Input CIF file doesn't contain minimum of valid CIF data: '" + input +
                    "'");
  }
  // The values are read from the input file.
  GetConsole().Write(ConsoleStream::kOut,
                     DisplayText("[INFO] Input CIF summary: DataName='" +
                                 Utf16ToUtf8(summary.DataName) + "', Formula='" +
                                 Utf16ToUtf8(summary.Formula) + "', Cell='" +
                                 Utf16ToUtf8(summary.Cell) + "'") +
                         std::string(kNewLine));

  for (size_t i = kFirstOutputArgument; i < kArgumentCount; ++i) {
    const std::string& output = args[i];
    // An empty or blank path resolves to no file at all, so there is no
    // directory to test; refuse it like a missing directory.
    if (IsBlank(output)) {
      return Fail(ExitCode::OutputDirNotWritable,
                  "[ERROR] Output path is empty or blank: '" + output + "'");
    }
    std::string directory = GetDirectoryName(GetFullPath(output));
    if (!directory.empty() && !DirectoryExists(directory)) {
      return Fail(ExitCode::OutputDirNotWritable, "[ERROR] Output directory does not exist: '" +
                                                      directory + "' (for file '" + output +
                                                      "')");
    }
  }

  AnalysisSimulator simulator(settings);
  return simulator.Run(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7],
                       args[8], args[9], summary);
}

int Program::Entry(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Process-wide settings belong to the process, not to the run.
  PrepareProcessSignals();
  PrepareConsole();
  RememberStandardStreams();
  std::string message;
  try {
    return Main(args);
  } catch (const std::exception& failure) {
    message = failure.what();
  } catch (...) {
    message = "Unexpected failure.";
  }
  try {
    WriteErrorLine("[ERROR] " + DisplayText(message));
  } catch (...) {
    // Standard error cannot take the line either; the status still tells.
  }
  return kInternalFailureStatus;
}

}  // namespace tolvarine

#include "settings/app_settings.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reporting/console_logger.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"
#include "settings/app_settings_json.h"
#include "settings/default_settings_template.h"
#include "settings/settings_number_format.h"

namespace tolvarine {

namespace {

// Shown when a failure carries no message of its own.
constexpr std::string_view kUnknownFailure = "unknown failure";

void LogInfo(const std::string& message) {
  ConsoleLogger::Write("[INFO]", message, console_color::kGrey);
}

void Normalize(AppSettings& settings) {
  if (settings.MinDelaySec <= 0) settings.MinDelaySec = 0;
  if (settings.MaxDelaySec < settings.MinDelaySec) settings.MaxDelaySec = settings.MinDelaySec;
  // A negative zero is not below 0 and stays as it is.
  if (settings.ErrorProbability < 0.0) {
    settings.ErrorProbability = 0.0;
  } else if (settings.ErrorProbability > 1.0) {
    settings.ErrorProbability = 1.0;
  }
}

void LogWordList(std::string_view label, std::string_view key,
                 const std::optional<WordList>& list) {
  if (!list.has_value()) {
    throw std::runtime_error("\"" + std::string(key) + "\" is null, not a list");
  }
  LogInfo(std::string(label) + JoinWords(*list));
}

void LogSettings(const AppSettings& settings) {
  LogInfo("Config loaded: delay [" + std::to_string(settings.MinDelaySec) + "\u2013" +
          std::to_string(settings.MaxDelaySec) +
          "]s, emulate_errors=" + (settings.EmulateErrors ? "True" : "False") +
          ", error_probability=" + FormatPercentage(settings.ErrorProbability));
  LogWordList("Atom filtering options: ", "atom_filtering_values", settings.AtomFilteringValues);
  LogWordList("Energy calculation options: ", "energy_calc_values", settings.EnergyCalcValues);
  LogWordList("Power user mode options: ", "power_user_mode_values", settings.PowerUserModeValues);
}

}  // namespace

AppSettings AppSettings::LoadOrCreate(const std::string& path) {
  AppSettings built_in;
  if (!FileExists(path)) {
    LogInfo("appsettings.json not found \u2014 creating with defaults at: " + path);
    WriteDefaults(path, built_in);
    return built_in;
  }

  // Whatever goes wrong with the file, down to exhausted memory, the run goes
  // on with the built-in settings. A console that refuses the report is no
  // fault of the file: it ends the run, and the file's values are not traded
  // for the defaults on its account.
  std::string failure;
  try {
    std::optional<AppSettings> read =
        AppSettingsJsonContext::ReadAppSettings(ReadAllText(path, Encoding::kUtf8));
    AppSettings settings = read.has_value() ? std::move(*read) : built_in;
    Normalize(settings);
    LogSettings(settings);
    return settings;
  } catch (const ConsoleWriteError&) {
    throw;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = kUnknownFailure;
  }
  ConsoleLogger::Warning("Failed to parse appsettings.json (" + failure + "). Using defaults.");
  return built_in;
}

void AppSettings::WriteDefaults(const std::string& path, const AppSettings& settings) {
  std::u16string text = FillDefaultSettingsTemplate(settings);
  std::string failure;
  try {
    // Put in place only where no file has appeared meanwhile: a concurrent
    // first run's file is kept as it is.
    WriteAllTextIfAbsent(path, text, Encoding::kUtf8);
    return;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = kUnknownFailure;
  }
  ConsoleLogger::Warning("Could not write appsettings.json: " + failure);
}

}  // namespace tolvarine

#ifndef TOLVARINE_SETTINGS_APP_SETTINGS_H_
#define TOLVARINE_SETTINGS_APP_SETTINGS_H_

// The settings of one run. The constructor gives the built-in settings;
// LoadOrCreate gives the settings of a run from the settings file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// The settings file's name, in the executable's directory.
inline constexpr std::string_view kSettingsFileName = "appsettings.json";

// A list of allowed words as read from the settings file: an entry may be
// absent (null in the file), and so may the whole list.
using WordList = std::vector<std::optional<std::u16string>>;

// The entries as UTF-8, joined by ", "; an absent entry is an empty item.
std::string JoinWords(const WordList& list);

class AppSettings final {
 public:
  // The reader of the settings file's text (settings/app_settings_json.h).
  class AppSettingsJsonContext;

  AppSettings();

  // Reads the settings file at `path`, brings the delays and the failure
  // probability into range and logs them. When no file is there it writes
  // the commented default file and returns the built-in settings. Any failure
  // to read, interpret or report the file gives one warning line and the
  // built-in settings; nothing is passed on.
  static AppSettings LoadOrCreate(const std::string& path);

  // Writes the default file filled from `settings` to `path` as UTF-8, whole,
  // unless a file of that name exists by the time it is written (that file is
  // kept, without a warning). A failure to write leaves no file and is logged
  // as a warning, not passed on.
  static void WriteDefaults(const std::string& path, const AppSettings& settings);

  int32_t MinDelaySec = 1;
  int32_t MaxDelaySec = 5;
  bool EmulateErrors = false;
  double ErrorProbability = 0.0;
  std::optional<WordList> AtomFilteringValues;
  std::optional<WordList> EnergyCalcValues;
  std::optional<WordList> PowerUserModeValues;
};

}  // namespace tolvarine

#endif  // TOLVARINE_SETTINGS_APP_SETTINGS_H_

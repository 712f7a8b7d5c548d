#ifndef TOLVARINE_SETTINGS_APP_SETTINGS_JSON_H_
#define TOLVARINE_SETTINGS_APP_SETTINGS_JSON_H_

// The reader of the settings file: JSON with comments, whose top-level object
// sets the fields of AppSettings by the seven settings keys.

#include <optional>
#include <string_view>

#include "settings/app_settings.h"

namespace tolvarine {

class AppSettings::AppSettingsJsonContext {
 public:
  AppSettingsJsonContext() = delete;

  // Objects and arrays open at once, the top-level object counting as one.
  static constexpr int kMaxDepth = 64;

  // Reads the whole decoded text of a settings file (without a byte-order
  // mark). Returns a new record holding the built-in values overwritten by
  // every settings key of the file, in file order, or no record when the
  // top-level value is null. Throws std::runtime_error with a one-line
  // message that names the fault and its line and column when the text breaks
  // a rule; no partly read record is ever returned.
  static std::optional<AppSettings> ReadAppSettings(std::u16string_view text);
};

}  // namespace tolvarine

#endif  // TOLVARINE_SETTINGS_APP_SETTINGS_JSON_H_

#ifndef TOLVARINE_SETTINGS_APP_SETTINGS_EXTENSIONS_H_
#define TOLVARINE_SETTINGS_APP_SETTINGS_EXTENSIONS_H_

// The allowed-word checks for the three mode arguments. A word is allowed when
// an entry of its list equals it ignoring case (see EqualsIgnoreCase); an
// absent entry equals no word, and an absent or empty list allows none.

#include <string_view>

#include "settings/app_settings.h"

namespace tolvarine {

class AppSettingsExtensions {
 public:
  AppSettingsExtensions() = delete;

  static bool IsValidAtomFiltering(const AppSettings& settings, std::u16string_view word);
  static bool IsValidEnergyCalc(const AppSettings& settings, std::u16string_view word);
  static bool IsValidPowerUserMode(const AppSettings& settings, std::u16string_view word);
};

}  // namespace tolvarine

#endif  // TOLVARINE_SETTINGS_APP_SETTINGS_EXTENSIONS_H_

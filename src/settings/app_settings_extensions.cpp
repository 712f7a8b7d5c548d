/*
 * Answers whether a word is allowed for each of the three mode arguments by scanning that
 * argument's word list in the settings.
 */
#include "settings/app_settings_extensions.h"

#include "platform/text.h"

namespace tolvarine {

namespace {

bool ListHolds(const std::optional<WordList>& list, std::u16string_view word) {
  if (!list.has_value()) return false;
  for (const std::optional<std::u16string>& entry : *list) {
    // The first entry equal to the word ignoring case decides. Absent entries are passed over, so
    // a list of nulls, an empty list or an absent list gives false.
    if (entry.has_value() && EqualsIgnoreCase(*entry, word)) return true;
  }
  return false;
}

}  // namespace

bool AppSettingsExtensions::IsValidAtomFiltering(const AppSettings& settings,
                                                 std::u16string_view word) {
  return ListHolds(settings.AtomFilteringValues, word);
}

bool AppSettingsExtensions::IsValidEnergyCalc(const AppSettings& settings,
                                              std::u16string_view word) {
  return ListHolds(settings.EnergyCalcValues, word);
}

bool AppSettingsExtensions::IsValidPowerUserMode(const AppSettings& settings,
                                                 std::u16string_view word) {
  return ListHolds(settings.PowerUserModeValues, word);
}

}  // namespace tolvarine

#ifndef TOLVARINE_SETTINGS_APP_SETTINGS_H_
#define TOLVARINE_SETTINGS_APP_SETTINGS_H_

// The settings of one run. The constructor gives the built-in settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

// A list of allowed words as read from the settings file: an entry may be
// absent (null in the file), and so may the whole list.
using WordList = std::vector<std::optional<std::u16string>>;

class AppSettings final {
 public:
  AppSettings();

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

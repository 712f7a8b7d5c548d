/*
 * Tests the built-in value lists of AppSettings and the AppSettingsExtensions checks that a word
 * is in one of them. Matching ignores case character by character, so ASCII letters and é match
 * their capitals, but dotless i, long s and the Kelvin and Angstrom signs match neither ASCII
 * letters nor Å. A leading or trailing blank never matches. A list taken from the settings may be
 * absent, empty or hold absent entries; those match no word, while an empty-string entry matches
 * the empty word.
 */
#include "settings/app_settings_extensions.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tolvarine {
namespace {

TEST(AppSettingsTest, BuiltInValues) {
  AppSettings settings;
  EXPECT_EQ(settings.MinDelaySec, 1);
  EXPECT_EQ(settings.MaxDelaySec, 5);
  EXPECT_FALSE(settings.EmulateErrors);
  EXPECT_EQ(settings.ErrorProbability, 0.0);
  EXPECT_EQ(settings.AtomFilteringValues, (WordList{u"NONE", u"SYMMETRY", u"ADVANCED"}));
  EXPECT_EQ(settings.EnergyCalcValues,
            (WordList{u"UMA_S_OMC25", u"MACELES", u"MACE_OFF_24_L", u"MACE_POLAR_OMOL25",
                      u"UMA_L_OMOL25", u"TRUE_FULL_DFT", u"TURBO_QUANTREL"}));
  EXPECT_EQ(settings.PowerUserModeValues, (WordList{u"USER", u"POWERUSER"}));
}

TEST(AppSettingsExtensionsTest, BuiltInLists) {
  struct Case {
    // All three checks share one signature, the settings and the word, so each case names the one
    // it calls.
    bool (*check)(const AppSettings&, std::u16string_view);
    std::u16string word;
    bool allowed;
  };
  static const Case kCases[] = {
      {&AppSettingsExtensions::IsValidAtomFiltering, u"NONE", true},
      {&AppSettingsExtensions::IsValidAtomFiltering, u"symmetry", true},
      {&AppSettingsExtensions::IsValidAtomFiltering, u"Symmetry", true},
      {&AppSettingsExtensions::IsValidAtomFiltering, u" NONE", false},
      {&AppSettingsExtensions::IsValidAtomFiltering, u"NONE ", false},
      {&AppSettingsExtensions::IsValidAtomFiltering, u"", false},
      {&AppSettingsExtensions::IsValidAtomFiltering, u"USER", false},
      {&AppSettingsExtensions::IsValidEnergyCalc, u"mace_off_24_l", true},
      {&AppSettingsExtensions::IsValidEnergyCalc, u"MACE_OFF_24_M", false},
      {&AppSettingsExtensions::IsValidEnergyCalc, u"TURBO_QUANTREL", true},
      {&AppSettingsExtensions::IsValidPowerUserMode, u"poweruser", true},
      {&AppSettingsExtensions::IsValidPowerUserMode, u"POWER_USER", false},
      {&AppSettingsExtensions::IsValidPowerUserMode, u"U\u017FER", false},  // long s is not S
  };
  // One settings object serves every case, since these checks only read the built-in lists.
  AppSettings settings;
  for (const Case& c : kCases) {
    EXPECT_EQ(c.check(settings, c.word), c.allowed) << Utf16ToUtf8(c.word);
  }
}

TEST(AppSettingsExtensionsTest, ListsFromTheSettingsFile) {
  struct Case {
    std::optional<WordList> list;
    std::u16string word;
    bool allowed;
  };
  const Case kCases[] = {
      {WordList{}, u"", false},
      {WordList{}, u"NONE", false},
      {std::nullopt, u"NONE", false},
      {WordList{u""}, u"", true},
      {WordList{std::nullopt}, u"", false},  // an absent entry equals no word
      {WordList{std::nullopt, u"NONE"}, u"none", true},
      {WordList{u"NONE", u"NONE"}, u"NONE", true},
      {WordList{u"\u0131"}, u"I", false},  // dotless i
      {WordList{u"\u0131"}, u"\u0131", true},
      {WordList{u"S"}, u"\u017F", false},  // long s
      {WordList{u"K"}, u"\u212A", false},  // Kelvin sign
      {WordList{u"\u00C5"}, u"\u212B", false},  // Angstrom sign
      {WordList{u"\u00C5"}, u"\u00E5", true},
      {WordList{u"X\U00010400"}, u"x\U00010428", true},  // a surrogate pair as one character
  };
  for (const Case& c : kCases) {
    AppSettings settings;
    // The built-in list holds NONE, yet an empty list here rejects it, which shows the check reads
    // the list from the settings it is given.
    settings.AtomFilteringValues = c.list;
    EXPECT_EQ(AppSettingsExtensions::IsValidAtomFiltering(settings, c.word), c.allowed)
        << Utf16ToUtf8(c.word);
  }
}

}  // namespace
}  // namespace tolvarine

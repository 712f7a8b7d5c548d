/*
 * Gives the built-in allowed-word lists and joins the entries of a list into one UTF-8 line for
 * messages.
 */
#include "settings/app_settings.h"

#include "platform/text.h"

namespace tolvarine {

AppSettings::AppSettings()
    : AtomFilteringValues(WordList{u"NONE", u"SYMMETRY", u"ADVANCED"}),
      EnergyCalcValues(WordList{u"UMA_S_OMC25", u"MACELES", u"MACE_OFF_24_L", u"MACE_POLAR_OMOL25",
                                u"UMA_L_OMOL25", u"TRUE_FULL_DFT", u"TURBO_QUANTREL"}),
      PowerUserModeValues(WordList{u"USER", u"POWERUSER"}) {}

std::string JoinWords(const WordList& list) {
  std::string joined;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) joined += ", ";
    // An absent entry adds nothing, so "A", null, "B" joins as "A, , B".
    if (list[i].has_value()) joined += Utf16ToUtf8(*list[i]);
  }
  return joined;
}

}  // namespace tolvarine

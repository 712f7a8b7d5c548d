/*
 * Produces the text of the default settings file from a fixed UTF-16 template that holds four
 * placeholders. FillDefaultSettingsTemplate copies the template and calls ReplaceAll once per
 * placeholder, filling in the two delays, the error switch and the probability from an
 * AppSettings. The probability is formatted through FormatTwoDecimals so that the result does not
 * depend on the locale.
 */
#include "settings/default_settings_template.h"

#include "platform/text.h"
#include "settings/settings_number_format.h"

namespace tolvarine {

namespace {

// Replaces every occurrence of `placeholder` from left to right. The search resumes just past the
// inserted value, so a value that itself contains the placeholder is not rewritten.
void ReplaceAll(std::u16string& text, std::u16string_view placeholder, std::u16string_view value) {
  for (size_t at = text.find(placeholder); at != std::u16string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

// Kept byte for byte as it stands: lines 10 and 11 end in CR LF, line 12
// ends in blanks, and the closing brace has no line end.
const std::u16string_view kDefaultSettingsTemplate =
    u"{\n"
    u"  /* Random delay range per analysis phase (seconds) */\n"
    u"  /* Set both to 0 for instant output. */\n"
    u"  \"min_delay_sec\": {MIN},\n"
    u"  \"max_delay_sec\": {MAX},\n"
    u"\n"
    u"  /* Set to true to randomly simulate analysis errors during phases. */\n"
    u"  \"emulate_errors\": {ERR},\n"
    u"\n"
    u"  /* Probability [0.0\u20131.0] of an error occurring per phase. */\r\n"
    u"  /* 0.0 = never, 0.25 = 25% chance, 1.0 = always.  */\r\n"
    u"  /* Only effective when emulate_errors is true. */           \n"
    u"  \"error_probability\": {PROB},\n"
    u"\n"
    u"\n"
    u"  \"atom_filtering_values\": [\"NONE\", \"SYMMETRY\", \"ADVANCED\"],\n"
    u"\n"
    u"  \"energy_calc_values\": [\"UMA_OMC25_S\",\n"
    u"                         \"UMA_OMC25_M\",\n"
    u"                         \"UMA_OMOL25_S\",\n"
    u"                         \"UMA_OMOL25_M\",\n"
    u"                         \"MACELES_S\",\n"
    u"                         \"MACE_OFF_24_M\",\n"
    u"                         \"MACE_POLAR1_OMOL25_M\",\n"
    u"                         \"MACE_POLAR1_OMOL25_L\",\n"
    u"                         \"TURBO_QUANTREL\"],\n"
    u"\n"
    u"  \"power_user_mode_values\": [\"USER\", \"POWERUSER\"]\n"
    u"}";

std::u16string FillDefaultSettingsTemplate(const AppSettings& settings) {
  // The view is copied into an owned string because each replacement changes the length.
  std::u16string text(kDefaultSettingsTemplate);
  // std::to_string writes plain decimal digits with no grouping. The result is converted to UTF-16
  // to match the template.
  ReplaceAll(text, u"{MIN}", Utf8ToUtf16(std::to_string(settings.MinDelaySec)));
  ReplaceAll(text, u"{MAX}", Utf8ToUtf16(std::to_string(settings.MaxDelaySec)));
  // These are lowercase JSON literals, unlike the "True"/"False" that SimulationStats::ToString
  // writes.
  ReplaceAll(text, u"{ERR}", settings.EmulateErrors ? u"true" : u"false");
  // 0.25 becomes "0.25" and 0.125 becomes "0.12", the exact half being rounded to the even digit.
  ReplaceAll(text, u"{PROB}", Utf8ToUtf16(FormatTwoDecimals(settings.ErrorProbability)));
  return text;
}

}  // namespace tolvarine

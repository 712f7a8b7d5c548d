// The settings reader gives a record, no record or a one-line failure, and
// never a record from a text cut short.

#include <unicode/utf16.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/text.h"
#include "settings/app_settings_json.h"

namespace {

using tolvarine::AppSettings;
using tolvarine::WordList;

void Check(bool condition) {
  if (!condition) std::abort();
}

enum class Outcome { kRecord, kNoRecord, kFailure };

Outcome Read(std::u16string_view text, std::optional<AppSettings>* record) {
  try {
    *record = AppSettings::AppSettingsJsonContext::ReadAppSettings(text);
    return record->has_value() ? Outcome::kRecord : Outcome::kNoRecord;
  } catch (const std::runtime_error& failure) {
    std::string message = failure.what();
    Check(!message.empty() && message.find('\n') == std::string::npos);
    return Outcome::kFailure;
  }
}

bool WellFormed(const std::optional<WordList>& list) {
  if (!list.has_value()) return true;
  for (const auto& entry : *list) {
    if (!entry.has_value()) continue;
    for (size_t i = 0; i < entry->size(); ++i) {
      char16_t unit = (*entry)[i];
      if (U16_IS_LEAD(unit) && i + 1 < entry->size() && U16_IS_TRAIL((*entry)[i + 1])) {
        ++i;
      } else if (U16_IS_SURROGATE(unit)) {
        return false;
      }
    }
  }
  return true;
}

bool Same(const AppSettings& a, const AppSettings& b) {
  auto bits = [](double value) {
    uint64_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
  };
  return a.MinDelaySec == b.MinDelaySec && a.MaxDelaySec == b.MaxDelaySec &&
         a.EmulateErrors == b.EmulateErrors &&
         bits(a.ErrorProbability) == bits(b.ErrorProbability) &&
         a.AtomFilteringValues == b.AtomFilteringValues &&
         a.EnergyCalcValues == b.EnergyCalcValues &&
         a.PowerUserModeValues == b.PowerUserModeValues;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = tolvarine::DecodeText(
      std::string_view(reinterpret_cast<const char*>(data), size), tolvarine::Encoding::kUtf8);

  std::optional<AppSettings> record;
  Outcome outcome = Read(text, &record);
  if (outcome == Outcome::kRecord) {
    Check(WellFormed(record->AtomFilteringValues));
    Check(WellFormed(record->EnergyCalcValues));
    Check(WellFormed(record->PowerUserModeValues));
    // A file cut before its closing brace never gives a record. Without
    // comments only whitespace may follow that brace, so it is the last one.
    if (text.find(u'/') == std::u16string::npos) {
      size_t close = text.rfind(u'}');
      Check(close != std::u16string::npos);
      std::optional<AppSettings> cut;
      Check(Read(std::u16string_view(text).substr(0, close), &cut) == Outcome::kFailure);
    }
  }

  // Whitespace and a comment after a valid value change nothing. (A failed
  // text may end inside a comment that the padding would close.)
  if (outcome != Outcome::kFailure) {
    std::optional<AppSettings> padded;
    Check(Read(text + u" \n/* end */ ", &padded) == outcome);
    if (outcome == Outcome::kRecord) Check(Same(*record, *padded));
  }
  return 0;
}

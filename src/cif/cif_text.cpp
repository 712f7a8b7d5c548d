#include "cif/cif_text.h"

namespace tolvarine {

bool StartsWithDataPrefix(std::u16string_view trimmed) {
  if (trimmed.size() < 5 || trimmed[4] != u'_') return false;
  static constexpr char16_t kLetters[] = u"data";
  for (size_t i = 0; i < 4; ++i) {
    // Setting bit 0x20 folds an ASCII capital to its small letter; the only
    // other code units it maps onto 'd', 'a' or 't' are those small letters.
    char16_t c = trimmed[i];
    if (c > 0x7F || (c | 0x20) != kLetters[i]) return false;
  }
  return true;
}

}  // namespace tolvarine

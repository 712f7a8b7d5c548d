/*
 * Holds the out-of-line half of IsCifWhiteSpace: white space above U+0084.
 */
#include "cif/cif_text.h"

namespace tolvarine {

bool IsCifWhiteSpaceAbove0x84(char16_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace tolvarine

#ifndef TOLVARINE_TESTS_SUPPORT_CONSOLE_TEXT_CHECK_H_
#define TOLVARINE_TESTS_SUPPORT_CONSOLE_TEXT_CHECK_H_

// Checks of console text, written independently of the program's own decoder
// so that they can judge it. Header-only: the fuzz targets use them too.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvarine::testing {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// True when the three bytes at `at` encode U+2028 or U+2029, which readers
// that split lines the Unicode way break at, or a direction control (U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069), which can reorder a line.
inline bool IsLineBreakerOrDirectionControl(std::string_view utf8, size_t at) {
  if (at + 2 >= utf8.size() || static_cast<unsigned char>(utf8[at]) != 0xE2) return false;
  unsigned char second = static_cast<unsigned char>(utf8[at + 1]);
  unsigned char third = static_cast<unsigned char>(utf8[at + 2]);
  if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE);
  return second == 0x81 && third >= 0xA6 && third <= 0xA9;
}

// In UTF-8 text, the position of the first control character (a C0 control,
// DEL, or a C1 control: C2 80 to C2 9F) that is not one of `allowed`, or of
// the first line separator, paragraph separator or direction control; npos
// when there is none.
inline size_t FindControl(std::string_view utf8, std::string_view allowed) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c < 0x20 && allowed.find(static_cast<char>(c)) == std::string_view::npos) ||
        c == 0x7F) {
      return i;
    }
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      return i;
    }
    if (IsLineBreakerOrDirectionControl(utf8, i)) return i;
  }
  return std::string_view::npos;
}

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_SUPPORT_CONSOLE_TEXT_CHECK_H_

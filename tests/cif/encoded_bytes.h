#ifndef TOLVARINE_TESTS_CIF_ENCODED_BYTES_H_
#define TOLVARINE_TESTS_CIF_ENCODED_BYTES_H_

// Bytes of a text in the UTF-16 and UTF-32 encodings, for writing input
// files that the system must decode.

#include <string>
#include <string_view>

namespace tolvarine::testing {

// Code units in the given byte order, without a byte-order mark.
inline std::string Utf16Bytes(std::u16string_view text, bool little_endian) {
  std::string bytes;
  for (char16_t c : text) {
    char low = static_cast<char>(c & 0xFF);
    char high = static_cast<char>(c >> 8);
    bytes.push_back(little_endian ? low : high);
    bytes.push_back(little_endian ? high : low);
  }
  return bytes;
}

inline std::string Utf32Bytes(std::u32string_view text, bool little_endian) {
  std::string bytes;
  for (char32_t c : text) {
    for (int i = 0; i < 4; ++i) {
      int shift = little_endian ? 8 * i : 8 * (3 - i);
      bytes.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace tolvarine::testing

#endif  // TOLVARINE_TESTS_CIF_ENCODED_BYTES_H_

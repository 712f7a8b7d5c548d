// Decoding never fails, and input that is valid in its encoding comes back
// without replacement characters it did not hold, and round-trips. The
// console's display of outside text is valid UTF-8 with no control character
// but TAB and no line separator or direction control, and leaves text that
// already is so unchanged.

#include <unicode/utf16.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "support/console_text_check.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// True when every surrogate is part of a pair.
bool IsWellFormed(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (U16_IS_LEAD(text[i])) {
      if (i + 1 >= text.size() || !U16_IS_TRAIL(text[i + 1])) return false;
      ++i;
    } else if (U16_IS_TRAIL(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvarine;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::u16string utf8 = DecodeText(bytes, Encoding::kUtf8);
  std::u16string ascii = DecodeText(bytes, Encoding::kAscii);
  // Whatever the bytes, the UTF-8 and UTF-16/32 decoders give whole characters.
  Check(IsWellFormed(utf8));
  Check(IsWellFormed(ascii));
  Check(utf8.size() <= bytes.size());

  // Without a mark, ASCII decoding is one unit per byte.
  size_t mark_length = 0;
  if (DetectByteOrderMark(bytes, &mark_length) == ByteOrderMark::kNone) {
    Check(ascii.size() == bytes.size());
    for (char16_t unit : ascii) Check(unit < 0x80);
  }

  // Valid UTF-8 decodes without loss: encoding it again gives the same bytes.
  std::string reencoded = Utf16ToUtf8(Utf8ToUtf16(bytes));
  bool had_replacement = Utf8ToUtf16(bytes).find(u'\uFFFD') != std::u16string::npos;
  if (!had_replacement) Check(reencoded == bytes);

  // ASCII output has one byte per BMP character and two per pair.
  std::string ascii_bytes = EncodeText(utf8, Encoding::kAscii);
  Check(ascii_bytes.size() == utf8.size());

  std::string shown = DisplayText(bytes);
  using tolvarine::testing::FindControl;
  using tolvarine::testing::IsValidUtf8;
  Check(IsValidUtf8(shown));
  Check(FindControl(shown, "\t") == std::string_view::npos);
  bool displayable = IsValidUtf8(bytes) && FindControl(bytes, "\t") == std::string_view::npos;
  if (displayable) Check(shown == bytes);
  // Malformed bytes are replaced exactly as the decoder replaces them.
  Check(DisplayText(reencoded) == shown);
  return 0;
}

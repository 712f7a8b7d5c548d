/*
 * Converts between bytes and UTF-16 text through ICU, and prepares text for display and
 * case-insensitive matching. Decoding looks for a byte order mark first, strips it and picks a
 * UTF-8, UTF-16 or UTF-32 decoder; without one it decodes UTF-8, or for ASCII maps high bytes to
 * '?'. DisplayText, the case mappers and EqualsIgnoreCase step through text by code point with
 * CodePointAt, so surrogate pairs stay together.
 */
#include "platform/text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>
#include <stdexcept>

namespace tolvarine {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Throws std::runtime_error when ICU has no converter called `name` or reports an error other than
// a full buffer; the unique_ptr closes the converter on every path.
std::u16string DecodeWithConverter(std::string_view bytes, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("text converter unavailable: ") + name);
  }
  // The default to-Unicode callback substitutes U+FFFD for malformed input.
  std::u16string out(bytes.size() + 2, u'\0');
  const char* source = bytes.data();
  const char* source_end = bytes.data() + bytes.size();
  // Units produced so far, kept across passes: ucnv_toUnicode advances `source` past what it
  // consumed, so each pass resumes where the last one stopped.
  size_t written = 0;
  for (;;) {
    // Recomputed from out.data() on every pass, since resize may move the buffer.
    UChar* target = reinterpret_cast<UChar*>(out.data()) + written;
    UChar* target_end = reinterpret_cast<UChar*>(out.data()) + out.size();
    status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, target_end, &source, source_end, nullptr,
                   /*flush=*/true, &status);
    written = static_cast<size_t>(target - reinterpret_cast<UChar*>(out.data()));
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // Grows 10 units to 36, then 88, and so on until the rest of the input fits.
      out.resize(out.size() * 2 + 16);
      continue;
    }
    if (U_FAILURE(status)) {
      throw std::runtime_error(std::string("text conversion failed: ") + u_errorName(status));
    }
    break;
  }
  out.resize(written);
  return out;
}

// `index` must be below text.size(). A lead surrogate followed by a trail gives the joined value
// and length 2; anything else, a lone surrogate included, comes back as its own unit with length
// 1.
char32_t CodePointAt(std::u16string_view text, size_t index, size_t* length) {
  char16_t unit = text[index];
  if (U16_IS_LEAD(unit) && index + 1 < text.size() && U16_IS_TRAIL(text[index + 1])) {
    *length = 2;
    return static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, text[index + 1]));
  }
  *length = 1;
  return unit;
}

// The characters DisplayText shows as "\xHH": the C0 controls but TAB, DEL
// and the C1 controls.
bool IsEscapedControl(char16_t c) {
  // ESC (0x1B) and 0x85 are escaped; TAB (0x09) is not.
  return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F);
}

// The characters DisplayText shows as "\uHHHH". Readers that split lines the
// Unicode way break a line at the two separators, and the direction marks,
// embeddings, overrides and isolates can show a quoted name reversed.
bool IsEscapedFormatCharacter(char16_t c) {
  return c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// True when the bytes are printable ASCII or TAB, which show as they are.
bool IsPlainAscii(std::string_view bytes) {
  // Uses the same bounds as IsEscapedControl for single bytes, so true means DisplayText would
  // escape nothing; any byte from 0x7F up takes the decoding path. Empty input counts as plain.
  for (unsigned char byte : bytes) {
    if (byte >= 0x7F || (byte < 0x20 && byte != '\t')) return false;
  }
  return true;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

}  // namespace

ByteOrderMark DetectByteOrderMark(std::string_view bytes, size_t* mark_length) {
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  using namespace std::string_view_literals;
  ByteOrderMark mark = ByteOrderMark::kNone;
  size_t length = 0;
  // FF FE 00 00 must be tested before FF FE, or a UTF-32LE mark would be taken as UTF-16LE and
  // leave two zero bytes in the text.
  if (starts("\xEF\xBB\xBF"sv)) {
    mark = ByteOrderMark::kUtf8, length = 3;
  } else if (starts("\xFE\xFF"sv)) {
    mark = ByteOrderMark::kUtf16Be, length = 2;
  } else if (starts("\xFF\xFE\x00\x00"sv)) {
    mark = ByteOrderMark::kUtf32Le, length = 4;
  } else if (starts("\xFF\xFE"sv)) {
    mark = ByteOrderMark::kUtf16Le, length = 2;
  } else if (starts("\x00\x00\xFE\xFF"sv)) {
    mark = ByteOrderMark::kUtf32Be, length = 4;
  }
  // `mark_length` may be null; it gets 0 when no mark is found.
  if (mark_length != nullptr) *mark_length = length;
  return mark;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  if (bytes.empty()) return {};
  // UTF-8 never yields more UTF-16 units than it has bytes, and each invalid subsequence becomes a
  // single unit, so bytes.size() units are enough.
  std::u16string out(bytes.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Substitution follows the Unicode "maximal subpart" practice: one U+FFFD
  // for each maximal invalid subsequence.
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, bytes.data(), static_cast<int32_t>(bytes.size()), kReplacement,
                       nullptr, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("UTF-8 decoding failed: ") + u_errorName(status));
  }
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // Three bytes per unit is the most needed: a surrogate pair takes four bytes for two units, and
  // a lone surrogate becomes U+FFFD, three bytes.
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(text.data()),
                     static_cast<int32_t>(text.size()), kReplacement, nullptr, &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("UTF-8 encoding failed: ") + u_errorName(status));
  }
  out.resize(static_cast<size_t>(length));
  return out;
}

std::u16string DecodeAs(std::string_view bytes, ByteOrderMark encoding) {
  switch (encoding) {
    case ByteOrderMark::kNone:
    case ByteOrderMark::kUtf8:
      return Utf8ToUtf16(bytes);
    case ByteOrderMark::kUtf16Le:
      return DecodeWithConverter(bytes, "UTF-16LE");
    case ByteOrderMark::kUtf16Be:
      return DecodeWithConverter(bytes, "UTF-16BE");
    case ByteOrderMark::kUtf32Le:
      return DecodeWithConverter(bytes, "UTF-32LE");
    case ByteOrderMark::kUtf32Be:
      return DecodeWithConverter(bytes, "UTF-32BE");
  }
  // Reached only for a value outside the enumerators.
  return Utf8ToUtf16(bytes);
}

std::u16string DecodeText(std::string_view bytes, Encoding encoding) {
  size_t mark_length = 0;
  ByteOrderMark mark = DetectByteOrderMark(bytes, &mark_length);
  // A mark overrides `encoding` and is itself not decoded: FF FE 41 00 gives "A" even when ASCII
  // was asked for.
  if (mark != ByteOrderMark::kNone) return DecodeAs(bytes.substr(mark_length), mark);
  // kUtf8 and kUtf8WithBom both decode as UTF-8; kAscii keeps bytes below 0x80 and turns each
  // other byte into one '?'.
  if (encoding != Encoding::kAscii) return Utf8ToUtf16(bytes);
  std::u16string out;
  out.reserve(bytes.size());
  for (unsigned char byte : bytes) out.push_back(byte < 0x80 ? char16_t{byte} : u'?');
  return out;
}

std::string EncodeText(std::u16string_view text, Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return Utf16ToUtf8(text);
    case Encoding::kUtf8WithBom:
      return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
    case Encoding::kAscii:
      break;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    char32_t code_point = CodePointAt(text, i, &length);
    // A single unit outside ASCII gives one '?': "é" becomes "?", and so does a lone surrogate.
    if (code_point < 0x80) {
      out.push_back(static_cast<char>(code_point));
    } else {
      out.append(length, '?');  // two for a character above U+FFFF
    }
    i += length;
  }
  return out;
}

std::string DisplayText(std::string_view bytes) {
  // Most of what a run shows is plain ASCII; it needs no decoding.
  if (IsPlainAscii(bytes)) return std::string(bytes);
  std::u16string shown;
  // Every escaped character lies in the BMP, so one code unit is one character.
  auto escape = [&shown](std::u16string_view prefix, char16_t unit, int digits) {
    static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
    shown += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
      shown.push_back(kHexDigits[(unit >> shift) & 0xF]);
    }
  };
  // Invalid UTF-8 has already become U+FFFD here, and that is shown as it is.
  for (char16_t unit : Utf8ToUtf16(bytes)) {
    if (IsEscapedControl(unit)) {
      escape(u"\\x", unit, 2);
    } else if (IsEscapedFormatCharacter(unit)) {
      escape(u"\\u", unit, 4);
    } else {
      shown.push_back(unit);
    }
  }
  return Utf16ToUtf8(shown);
}

char32_t SimpleUpperCase(char32_t code_point) {
  // ICU's simple mapping, one code point to one; a code point without an uppercase form comes back
  // unchanged, so 'ß' stays 'ß'.
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(code_point)));
}

char32_t SimpleLowerCase(char32_t code_point) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(code_point)));
}

std::u16string SimpleLowerCase(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    char32_t code_point = CodePointAt(text, i, &length);
    char32_t lower = SimpleLowerCase(code_point);
    // Keep the length: a mapping that would cross the BMP boundary is not taken.
    if (static_cast<size_t>(U16_LENGTH(lower)) != length) lower = code_point;
    // A pair stays a pair, since the check above keeps `lower` outside the BMP whenever the input
    // was.
    if (length == 2) {
      out.push_back(static_cast<char16_t>(U16_LEAD(lower)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(lower)));
    } else {
      out.push_back(static_cast<char16_t>(lower));
    }
    i += length;
  }
  return out;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  // Sizes are in code units, so "ß" never equals "SS".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    char16_t x = a[i];
    char16_t y = b[i];
    // Where either unit is ASCII, only ASCII letters fold: 'k' never matches U+212A KELVIN SIGN.
    if (x < 0x80 || y < 0x80) {
      if (x == y || (IsAsciiLetter(x) && IsAsciiLetter(y) && AsciiUpper(x) == AsciiUpper(y))) {
        ++i;
        continue;
      }
      return false;
    }
    size_t length_a = 0;
    size_t length_b = 0;
    char32_t cp_a = CodePointAt(a, i, &length_a);
    char32_t cp_b = CodePointAt(b, i, &length_b);
    if (length_a != length_b) return false;
    // Compares simple uppercase forms: U+00E9 and U+00C9 both give U+00C9.
    if (cp_a != cp_b && SimpleUpperCase(cp_a) != SimpleUpperCase(cp_b)) return false;
    i += length_a;
  }
  return true;
}

}  // namespace tolvarine

#ifndef TOLVARINE_PLATFORM_TEXT_H_
#define TOLVARINE_PLATFORM_TEXT_H_

// Conversions between bytes and decoded text. Decoded text is a sequence of
// UTF-16 code units because every length and limit of the system counts them.

#include <string>
#include <string_view>

namespace tolvarine {

// How bytes are read when no byte-order mark says otherwise, and how text is
// written back.
enum class Encoding {
  kUtf8,         // read: UTF-8; write: UTF-8 without a byte-order mark
  kUtf8WithBom,  // read: UTF-8; write: EF BB BF, then UTF-8
  kAscii,        // read: bytes above 0x7F become "?"; write: "?" per character above U+007F
};

// The encodings a leading byte-order mark can select.
enum class ByteOrderMark { kNone, kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// Recognises a byte-order mark at the start of `bytes` and reports its length.
ByteOrderMark DetectByteOrderMark(std::string_view bytes, size_t* mark_length);

// Decodes a whole file's bytes: a leading byte-order mark selects its encoding
// and is dropped; otherwise `encoding` decodes. Never fails: malformed input
// becomes U+FFFD, one per maximal invalid subsequence.
std::u16string DecodeText(std::string_view bytes, Encoding encoding);

// Decodes bytes in the encoding a mark selects (kNone means UTF-8), with no
// mark detection of its own.
std::u16string DecodeAs(std::string_view bytes, ByteOrderMark encoding);

std::u16string Utf8ToUtf16(std::string_view bytes);

// Encodes as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Encodes a whole text for a file, with the mark where the encoding has one.
std::string EncodeText(std::u16string_view text, Encoding encoding);

// Text from outside the program (arguments, words from the settings file,
// messages that quote paths) as the console may show it: valid UTF-8 in which
// no character can start a line, move the cursor, change the terminal or
// reorder the line. Malformed UTF-8 becomes U+FFFD as in Utf8ToUtf16; every
// control character but TAB (U+0000 to U+001F, U+007F, U+0080 to U+009F)
// becomes "\x" and its code in two upper-case hexadecimal digits (ESC shows
// as \x1B); the line and paragraph separators U+2028 and U+2029 and the
// direction controls U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069
// become "\u" and their code in four upper-case hexadecimal digits (U+2028
// shows as \u2028). Valid text without such characters comes back byte for
// byte.
std::string DisplayText(std::string_view bytes);

// Simple (one-to-one) Unicode case mappings of one code point.
char32_t SimpleUpperCase(char32_t code_point);
char32_t SimpleLowerCase(char32_t code_point);

// Maps every code point by its simple lower-case mapping; the length in code
// units does not change.
std::u16string SimpleLowerCase(std::u16string_view text);

// True when the two texts are equal ignoring case: ASCII letters fold to each
// other, two non-ASCII characters match when their simple upper-case mappings
// are equal (a surrogate pair taken as one character), and a non-ASCII
// character never matches an ASCII one.
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_TEXT_H_

#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvarine {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  std::string bytes;
  Encoding encoding;
  std::u16string expected;
};

TEST(DecodeTextTest, MarksAndMalformedInput) {
  static const DecodeCase kCases[] = {
      {"", Encoding::kUtf8, u""},
      {"abc", Encoding::kUtf8, u"abc"},
      {"\xEF\xBB\xBF" "abc", Encoding::kUtf8, u"abc"},
      {"\xEF\xBB\xBF" "abc", Encoding::kAscii, u"abc"},
      {"\xEF\xBB\xBF", Encoding::kUtf8, u""},
      {"\xFE\xFF\x00\x61\xD8\x3D\xDE\x00"s, Encoding::kUtf8, u"a\U0001F600"},
      {"\xFF\xFE\x61\x00"s, Encoding::kUtf8, u"a"},
      {"\xFF\xFE\x00\x00\x61\x00\x00\x00"s, Encoding::kUtf8, u"a"},
      {"\x00\x00\xFE\xFF\x00\x01\xF6\x00"s, Encoding::kUtf8, u"\U0001F600"},
      // One replacement per maximal invalid subsequence.
      {"a\xFF" "b", Encoding::kUtf8, u"a\uFFFDb"},
      {"\xE2\x82", Encoding::kUtf8, u"\uFFFD"},
      {"\xF0\x80\x80", Encoding::kUtf8, u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", Encoding::kUtf8, u"\uFFFD\uFFFD\uFFFD"},
      {"\xC2\x85", Encoding::kUtf8, u"\u0085"},
      {"\xC3\xA9", Encoding::kAscii, u"??"},
      {"\xFF\xFE\x61", Encoding::kUtf8, u"\uFFFD"},  // UTF-16 with an odd byte left
  };
  for (const DecodeCase& c : kCases) {
    EXPECT_EQ(DecodeText(c.bytes, c.encoding), c.expected) << "input: " << c.bytes;
  }
}

TEST(EncodeTextTest, Encodings) {
  EXPECT_EQ(EncodeText(u"", Encoding::kUtf8WithBom), "\xEF\xBB\xBF");
  EXPECT_EQ(EncodeText(u"", Encoding::kAscii), "");
  EXPECT_EQ(EncodeText(u"a\u00E9\U0001F600z", Encoding::kAscii), "a???z");
  EXPECT_EQ(EncodeText(u"\u2014", Encoding::kUtf8), "\xE2\x80\x94");
  EXPECT_EQ(EncodeText(u"x", Encoding::kUtf8WithBom), "\xEF\xBB\xBFx");
  std::u16string lone_surrogate = u"a";
  lone_surrogate.push_back(char16_t{0xD800});
  EXPECT_EQ(Utf16ToUtf8(lone_surrogate), "a\xEF\xBF\xBD");
}

struct DisplayCase {
  std::string bytes;
  std::string shown;
};

TEST(DisplayTextTest, ControlsAndLineBreakersEscapedMalformedReplaced) {
  const std::string kFffd = "\xEF\xBF\xBD";
  const DisplayCase kCases[] = {
      // Valid text without controls comes back byte for byte.
      {"", ""},
      {"NONE", "NONE"},
      {" ~ tab\there", " ~ tab\there"},
      {"C:\\data\\x1B.cif", "C:\\data\\x1B.cif"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
      // No-break space, zero-width joiner, word joiner and the neighbours of
      // the escaped ranges: not line breaks or direction controls.
      {"\xC2\xA0 \xE2\x80\x8D \xE2\x81\xA0", "\xC2\xA0 \xE2\x80\x8D \xE2\x81\xA0"},
      {"\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      // Noncharacters are valid text, as the decoder keeps them.
      {"\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF"},
      {kFffd, kFffd},
      // C0 controls but TAB, DEL and C1 controls.
      {"\0"s, "\\x00"},
      {"a\nb\rc", "a\\x0Ab\\x0Dc"},
      {"\n#STEP:6/6\n", "\\x0A#STEP:6/6\\x0A"},
      {"\x1B]0;title\x07\x1B[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {"\x1F\x7F", "\\x1F\\x7F"},
      {"\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F", "\\x80\\x85\\x9B\\x9F"},
      // Line and paragraph separators, which Unicode line splitters break at.
      {"\xE2\x80\xA8#STEP:6/6\xE2\x80\xA9[OK]", "\\u2028#STEP:6/6\\u2029[OK]"},
      // Direction marks, embeddings, overrides and isolates, each end of each
      // range: they can show a quoted name reversed.
      {"\xE2\x80\x8E\xE2\x80\x8F", "\\u200E\\u200F"},
      {"'\xE2\x80\xAE" "fic.exe'", "'\\u202Efic.exe'"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
       "\\u202A\\u202B\\u202C\\u202D"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
       "\\u2066\\u2067\\u2068\\u2069"},
      // Escapes of both kinds and malformed bytes in one text.
      {"\x1B\xE2\x80\xA8\xFF\xE2\x80\xAE\n", "\\x1B\\u2028" + kFffd + "\\u202E\\x0A"},
      // One U+FFFD per maximal invalid subsequence, as the decoder gives.
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"\xE2\x82", kFffd},
      {"\xC2\n", kFffd + "\\x0A"},
      {"\xC0\x8A", kFffd + kFffd},              // an overlong line feed is no line feed
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // an encoded surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\xF0\x9F\x98", kFffd},
  };
  for (const DisplayCase& c : kCases) {
    EXPECT_EQ(DisplayText(c.bytes), c.shown) << "input: " << c.bytes;
  }
}

struct CaseFoldCase {
  std::u16string a;
  std::u16string b;
  bool equal;
};

TEST(EqualsIgnoreCaseTest, OrdinalComparison) {
  static const CaseFoldCase kCases[] = {
      {u"SYMMETRY", u"symmetry", true},
      {u"Symmetry", u"SYMMETRY", true},
      {u"NONE", u" NONE", false},
      {u"", u"", true},
      {u"\u00E9", u"\u00C9", true},          // é and É
      {u"\u0131", u"I", false},              // dotless i never equals ASCII
      {u"\u0131", u"i", false},
      {u"\u0131", u"\u0131", true},
      {u"\u017F", u"S", false},              // long s
      {u"\u017F", u"s", false},
      {u"\u212A", u"K", false},              // Kelvin sign
      {u"\u212A", u"k", false},
      {u"\u212B", u"\u00C5", false},         // Angstrom sign and A with ring: different uppercase
      {u"\u212B", u"\u212B", true},
      {u"\U00010428", u"\U00010400", true},  // Deseret small and capital long i
      {u"\U00010428", u"\U00010401", false},
      {u"[", u"{", false},                   // not letters, though 0x20 apart
      {u"@", u"`", false},
  };
  for (const CaseFoldCase& c : kCases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal)
        << Utf16ToUtf8(c.a) << " vs " << Utf16ToUtf8(c.b);
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << "reversed";
  }
}

TEST(SimpleLowerCaseTest, KeepsLength) {
  EXPECT_EQ(SimpleLowerCase(u"_CELL_Length_A"), u"_cell_length_a");
  EXPECT_EQ(SimpleLowerCase(u"\u0130"), u"i");  // simple mapping, not "i̇"
  EXPECT_EQ(SimpleLowerCase(u"\U00010400"), u"\U00010428");
  EXPECT_EQ(SimpleLowerCase(u"\u212A"), u"k");
}

}  // namespace
}  // namespace tolvarine

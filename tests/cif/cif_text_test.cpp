/*
 * Tests the line and character helpers of cif_text: TextLines splitting and PutBack,
 * IsCifWhiteSpace and TrimWhiteSpace over every BMP code unit, and StartsWithDataPrefix on text
 * that is already trimmed.
 */
#include "cif/cif_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace tolvarine {
namespace {

// Copies each view that Next yields into a string, for comparing whole line lists.
std::vector<std::u16string> CutLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  TextLines reader(text);
  std::u16string_view line;
  while (reader.Next(&line)) lines.emplace_back(line);
  return lines;
}

struct LinesCase {
  std::u16string text;
  std::vector<std::u16string> lines;
};

// LF, CR and CR LF each end one line, and a final line end adds no empty line. In "a\n\r", the CR
// after the LF ends a second, empty line.
TEST(TextLinesTest, LineEnds) {
  static const LinesCase kCases[] = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"a\n", {u"a"}},
      {u"a\r", {u"a"}},
      {u"a\r\n", {u"a"}},
      {u"a\n\r", {u"a", u""}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"\n", {u""}},
      {u"\r\n\r\n", {u"", u""}},
      {u"\r\r\r", {u"", u"", u""}},
      {u"a\nb\rc\r\nd", {u"a", u"b", u"c", u"d"}},
      {u" a \n\n", {u" a ", u""}},
      // Other line separators are white space, not line ends.
      {u"a\u2028b\u0085c\fd\ve", {u"a\u2028b\u0085c\fd\ve"}},
  };
  for (const LinesCase& c : kCases) {
    EXPECT_EQ(CutLines(c.text), c.lines) << "text: " << Utf16ToUtf8(c.text);
  }
}

// PutBack steps back one line, so the next Next yields "two" again rather than "three".
TEST(TextLinesTest, PutBackHandsOutTheSameLineAgain) {
  TextLines reader(u"one\r\ntwo\nthree");
  std::u16string_view line;
  ASSERT_TRUE(reader.Next(&line));
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, u"two");
  reader.PutBack();
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, u"two");
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line, u"three");
  EXPECT_FALSE(reader.Next(&line));
}

TEST(TrimWhiteSpaceTest, EveryWhiteSpaceCharacterAndNoOther) {
  static const std::u16string kWhiteSpace =
      u"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007"
      u"\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
  // Uses char32_t so that the loop ends after 0xFFFF; a 16-bit counter would wrap to zero and
  // never stop.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    char16_t unit = static_cast<char16_t>(c);
    bool expected = kWhiteSpace.find(unit) != std::u16string::npos;
    EXPECT_EQ(IsCifWhiteSpace(unit), expected) << "U+" << std::hex << static_cast<int>(c);
  }
  EXPECT_EQ(TrimWhiteSpace(kWhiteSpace + u"a b" + kWhiteSpace), u"a b");
  EXPECT_EQ(TrimWhiteSpace(kWhiteSpace), u"");
  // Zero-width space, byte-order mark and Mongolian vowel separator are not white space.
  EXPECT_EQ(TrimWhiteSpace(u"\u200Bx\uFEFF\u180E"), u"\u200Bx\uFEFF\u180E");
}

struct PrefixCase {
  std::u16string trimmed;
  bool expected;
};

// Leading text is not skipped: " data_x" fails. Only ASCII letters and the ASCII underscore match,
// so Cyrillic, fullwidth and accented look-alikes fail.
TEST(StartsWithDataPrefixTest, LettersInAnyAsciiCaseThenUnderscore) {
  static const PrefixCase kCases[] = {
      {u"data_", true},         {u"data_x", true},      {u"DATA_X", true},
      {u"Data_block", true},    {u"dAtA_", true},       {u"data", false},
      {u"data-x", false},       {u"datax", false},      {u"dat_", false},
      {u" data_x", false},      {u"_data_", false},     {u"d\u0430ta_", false},  // Cyrillic a
      {u"DATA\uFF3F", false},   {u"DAT\u00C1_", false}, {u"D`TA_", false},
  };
  for (const PrefixCase& c : kCases) {
    EXPECT_EQ(StartsWithDataPrefix(c.trimmed), c.expected) << "text: " << Utf16ToUtf8(c.trimmed);
  }
}

}  // namespace
}  // namespace tolvarine

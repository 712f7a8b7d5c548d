/*
 * Checks that CifContentScan gives the same answers when a text is fed in pieces as when the whole
 * text is judged at once. ReferenceAnswers restates the rules as single passes over the whole
 * text. ScanInPieces feeds a fresh scan the text cut at given positions. Answers bundles the four
 * flags and the failure sentence, so one comparison covers them all. The tests cover boundary
 * texts at every cut, fixed cuts around the line-length limit, random texts built from fragments,
 * and when the scan reports itself settled.
 */
#include "cif/cif_content_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cif/cif_text.h"
#include "cif/cif_validator.h"
#include "platform/text.h"

namespace tolvarine {
namespace {

using namespace std::string_literals;

// The four answers and the sentence, side by side, so that a mismatch shows
// all of them.
struct Answers {
  bool blank;
  bool binary;
  bool long_line;
  bool looks_like_cif;
  std::u16string failure;

  // The defaulted comparison covers all five members, so one EXPECT_EQ checks every answer.
  bool operator==(const Answers&) const = default;
};

// Lets gtest print both sides of a mismatch; the sentence is converted to UTF-8 for the stream.
std::ostream& operator<<(std::ostream& out, const Answers& a) {
  return out << "{blank " << a.blank << ", binary " << a.binary << ", long " << a.long_line
             << ", cif " << a.looks_like_cif << ", '" << Utf16ToUtf8(a.failure) << "'}";
}

// The rules as they read, one whole-text pass each, for comparison.
Answers ReferenceAnswers(std::u16string_view text) {
  // The text starts as blank and otherwise clean; any unit that is not white space clears the
  // blank flag.
  Answers a{true, false, false, false, u""};
  for (char16_t c : text) {
    if (!IsCifWhiteSpace(c)) a.blank = false;
    // C0 controls, DEL and the C1 controls count as binary, except tab, LF and CR. So \v, \f and
    // U+0085 set the binary flag even in a text that is blank.
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control && c != u'\t' && c != u'\n' && c != u'\r') a.binary = true;
  }
  bool data_line = false;
  bool tag_line = false;
  TextLines lines(text);
  std::u16string_view line;
  while (lines.Next(&line)) {
    // A line counts as long when it exceeds MaxLineLength units. The length test below expects a
    // 100000-unit line to pass and a 100001-unit line to fail.
    if (line.size() > static_cast<size_t>(CifValidator::MaxLineLength)) a.long_line = true;
    std::u16string_view trimmed = TrimWhiteSpace(line);
    // Blank lines and comment lines are not judged further, so "#data_x" does not count as a data
    // line.
    if (trimmed.empty() || trimmed[0] == u'#') continue;
    // The data line and the tag line may come in either order, on any lines.
    if (StartsWithDataPrefix(trimmed)) data_line = true;
    if (trimmed[0] == u'_') tag_line = true;
  }
  a.looks_like_cif = data_line && tag_line;
  // The sentence follows a fixed priority: empty, then binary, then long lines, then structure. So
  // "  \v" reports an empty file although it is also binary.
  if (a.blank) {
    a.failure = u"File is empty.";
  } else if (a.binary) {
    a.failure = u"File contains binary data.";
  } else if (a.long_line) {
    a.failure = u"File contains suspiciously long lines.";
  } else if (!a.looks_like_cif) {
    a.failure = u"File does not match the basic CIF structure.";
  }
  return a;
}

// The sentence is copied into an owned string so that Answers does not depend on the scan's
// lifetime.
Answers AnswersOf(const CifContentScan& scan) {
  return {scan.IsBlank(), scan.ContainsBinaryData(), scan.ContainsSuspiciouslyLongLines(),
          scan.LooksLikeCif(), std::u16string(scan.FirstFailure())};
}

// Feeds `text` cut at the given positions (ascending).
Answers ScanInPieces(std::u16string_view text, const std::vector<size_t>& cuts) {
  CifContentScan scan;
  size_t from = 0;
  for (size_t cut : cuts) {
    // The cuts must be ascending. A repeated cut, or a cut at 0, feeds an empty piece, which the
    // scan must accept.
    scan.Feed(text.substr(from, cut - from));
    from = cut;
  }
  // The last piece runs to the end and is empty when the last cut equals the size.
  scan.Feed(text.substr(from));
  return AnswersOf(scan);
}

// This is one line of exactly 100000 units, at the length limit.
const std::u16string kLine100000(100000, u'x');

struct BoundaryCase {
  const char* name;
  std::u16string text;
  std::vector<size_t> cuts;  // where the pieces end; empty: every single cut is tried
};

// Texts whose decisive units lie at piece boundaries. Short texts are cut at
// every position in turn; the long ones where the length limit is reached.
TEST(CifContentScanTest, PieceBoundariesChangeNoAnswer) {
  // In the first long case, "data_x\n_a\n" is 10 units and the long line runs from 10 to 100009. A
  // cut at 100010 falls before the CR, and one at 100011 falls between CR and LF. In the last case
  // the x's run from 9 to 100007, and a cut at 100009 splits the surrogate pair that follows them.
  static const BoundaryCase kCases[] = {
      {"CR LF split", u"data_x\r\n_a 1\r\n", {}},
      {"CR CR LF", u"_a\r\r\ndata_\r", {}},
      {"leading blanks before data_", u"_a\n \t\u3000 data_x\n", {}},
      {"leading blanks before _", u"data_x\n\u2028\u00A0  _a\n", {}},
      {"data_ prefix broken by a blank", u"_a\ndat a_x\n", {}},
      {"data_ prefix cut by a line end", u"_a\ndata\n_x\n", {}},
      {"data_ at the very end", u"_a\ndata_", {}},
      {"data at the very end", u"_a\ndata", {}},
      {"upper case prefix", u"DaTa_\n_", {}},
      {"comment before data_", u"_a\n#data_x\n", {}},
      {"surrogate pair", u"\U0001F600data_\n_\U0001F600\n", {}},
      {"lone surrogates", u"data_\xD83D\n_\xDE00"s, {}},
      {"white-space control only", u" \v\f\u0085 \n", {}},
      {"control after blanks", u"  \n\u0001", {}},
      {"control inside a judged line", u"data_x\n_a\u009F\n", {}},
      {"CR only", u"\r\r\r\r", {}},
      {"tag before data line", u"_a 1\ndata_b\n", {}},
      {"100000 units split at its end",
       u"data_x\n_a\n" + kLine100000 + u"\r\n",
       {10, 11, 100010, 100011}},
      {"100000 units split inside", u"data_x\n_a\n" + kLine100000 + u"\n", {50000, 99999}},
      {"100001 units split at 100000",
       u"data_x\n_a\n" + kLine100000 + u"x\n",
       {100010, 100011}},
      {"100001 units split at 100001", u"data_x\n_a\n" + kLine100000 + u"x", {100011}},
      {"100001 units with CR LF split before",
       u"data_x\r\n_a\r" + kLine100000 + u"y",
       {11, 12, 100011}},
      {"100001 units ending outside the BMP split inside the pair",
       u"_a\ndata_\n" + std::u16string(99999, u'x') + u"\U0001F600",
       {99999 + 9 + 1}},
  };
  for (const BoundaryCase& c : kCases) {
    const Answers expected = ReferenceAnswers(c.text);
    // The whole text is fed in a single piece.
    EXPECT_EQ(ScanInPieces(c.text, {}), expected) << c.name << ", whole";
    if (c.cuts.empty()) {
      // Each cut is tried alone, including 0 and the full size, which give an empty piece at
      // either end.
      for (size_t cut = 0; cut <= c.text.size(); ++cut) {
        EXPECT_EQ(ScanInPieces(c.text, {cut}), expected) << c.name << ", cut at " << cut;
      }
      std::vector<size_t> every_unit;
      // The cuts 1 to size-1 put every unit in its own piece.
      for (size_t cut = 1; cut < c.text.size(); ++cut) every_unit.push_back(cut);
      EXPECT_EQ(ScanInPieces(c.text, every_unit), expected) << c.name << ", unit by unit";
    } else {
      EXPECT_EQ(ScanInPieces(c.text, c.cuts), expected) << c.name << ", cut as given";
    }
  }
}

TEST(CifContentScanTest, LengthLimitCountsAcrossPieces) {
  // The reference model is no help if both share a fault; state the answer.
  const std::u16string exact = u"data_x\n_a\n" + kLine100000;
  const std::u16string over = exact + u"x";
  // The cut at 100010 leaves the 100001st unit alone in the last piece, so the scan must carry the
  // count across pieces.
  EXPECT_FALSE(ScanInPieces(exact, {10, 60000, 99999}).long_line);
  EXPECT_TRUE(ScanInPieces(over, {10, 60000, 100010}).long_line);
  // A long line does not stop the structure check from succeeding.
  EXPECT_TRUE(ScanInPieces(over, {10, 60000, 100010}).looks_like_cif);
}

// Random texts of fragments that matter to some rule, fed in random pieces,
// must give what the rules give for the whole text.
TEST(CifContentScanTest, RandomPiecesMatchTheWholeText) {
  static const std::u16string kFragments[] = {
      u"data_", u"DATA_x", u"dat", u"a_", u"_", u"_tag 1", u"#", u"x", u"value",
      u" ", u"\t", u"\u3000", u"\u00A0", u"\u2028", u"\r", u"\n", u"\r\n",
      u"\v", u"\f", u"\u0085", u"\u0000"s, u"\u007F", u"\u009F", u"\uFFFD",
      u"\U0001F600", u"\xD83D"s, u"\xDE00"s, std::u16string(99990, u'y'),
  };
  // A fixed seed makes any failure repeat with the same texts and cuts.
  std::mt19937 random(7341);
  std::uniform_int_distribution<size_t> fragment(0, std::size(kFragments) - 1);
  // Zero fragments give an empty text, which covers the blank case.
  std::uniform_int_distribution<size_t> fragments(0, 40);
  std::uniform_int_distribution<size_t> pieces(0, 6);
  for (int round = 0; round < 1500; ++round) {
    std::u16string text;
    for (size_t n = fragments(random); n > 0; --n) {
      const std::u16string& f = kFragments[fragment(random)];
      // The long fragment only now and then, so that most texts stay short.
      if (f.size() > 100 && random() % 8 != 0) continue;
      text += f;
    }
    std::vector<size_t> cuts;
    std::uniform_int_distribution<size_t> position(0, text.size());
    // Positions may repeat, giving empty pieces. Sorting makes the cuts ascending, as ScanInPieces
    // requires.
    for (size_t n = pieces(random); n > 0; --n) cuts.push_back(position(random));
    std::sort(cuts.begin(), cuts.end());
    // ASSERT stops at the first mismatch, so only one failing text is shown, cut to its first 200
    // units.
    ASSERT_EQ(ScanInPieces(text, cuts), ReferenceAnswers(text))
        << "round " << round << ", text " << Utf16ToUtf8(text.substr(0, 200));
  }
}

TEST(CifContentScanTest, SettledOnlyWhenBinaryDataIsNotBlank) {
  struct Case {
    const char* name;
    std::u16string text;
    bool settled;
  };
  // Only the last two cases settle, because only there is a binary unit found in a text that is
  // not blank. In the last case "x" makes the text non-blank before \v counts as binary. A long
  // line or a valid structure never settles the scan.
  static const Case kCases[] = {
      {"nothing fed", u"", false},
      {"valid CIF", u"data_x\n_a 1\n", false},
      {"long line", u"_a\n" + kLine100000 + u"x", false},
      {"control that is white space", u"  \v\f\u0085", false},
      {"control that is not", u"\u0001", true},
      {"white-space control after text", u"x\v", true},
  };
  for (const Case& c : kCases) {
    CifContentScan scan;
    scan.Feed(c.text);
    EXPECT_EQ(scan.IsSettled(), c.settled) << c.name;
  }
}

}  // namespace
}  // namespace tolvarine

/*
 * Checks the strict structure pass of CifValidator on UTF-16 text. Each table row pairs an input
 * with the exact sentence expected, and an empty sentence means the text passes; ExpectSentences
 * runs every row through ValidateStrictCifStructure. The cases show the rules. The first line that
 * is neither blank nor a comment must start with data_ in any ASCII case. Tags must have the tag
 * form, a loop_ header needs at least one tag, and a text field opened by ';' in column one must
 * be closed. Further tests probe the line and tag limits and where ValidateLoopBlock leaves its
 * TextLines reader.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "cif/cif_text.h"
#include "cif/cif_validator.h"
#include "platform/text.h"

namespace tolvarine {
namespace {

// One table row: name labels failures in the test output, and error holds the exact sentence the
// validator must write.
struct StrictCase {
  const char* name;
  std::u16string text;
  std::u16string error;  // empty when the text passes
};

// Appends line `times` times, reserving the full size up front; for example, "# c\n" of 4 units
// repeated 49999 times reserves 199996 units.
std::u16string Repeat(std::u16string_view line, int times) {
  std::u16string text;
  text.reserve(line.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Runs each case from begin up to end and checks both the result and the sentence, converted to
// UTF-8 so that gtest can print them on a failure.
void ExpectSentences(const StrictCase* begin, const StrictCase* end) {
  for (const StrictCase* c = begin; c != end; ++c) {
    // Seeding a non-empty value proves the validator overwrites the sentence on every path,
    // including clearing it when the text passes.
    std::u16string error = u"stale";
    bool ok = CifValidator::ValidateStrictCifStructure(c->text, error);
    EXPECT_EQ(ok, c->error.empty()) << c->name;
    EXPECT_EQ(Utf16ToUtf8(error), Utf16ToUtf8(c->error)) << c->name;
  }
}

// Sentences shared by several rows, so that each row compares against the same text.
constexpr char16_t kLoopWithoutTags[] = u"loop_ block does not contain any tags.";
constexpr char16_t kUnclosed[] = u"Unclosed multiline block ';'.";
constexpr char16_t kFirstBlock[] = u"The first CIF block must start with data_.";

// Notable rows: text between ';' delimiters is never checked. A "loop_" line carrying more text is
// not a loop header, so the next line is checked as a tag. Tags that follow a header are not
// matched against the tag form. The first line after them is consumed by the loop step unchecked,
// unless it is ';', which is handed back.
TEST(CifStrictCheckTest, Sentences) {
  static const StrictCase kCases[] = {
      {"minimal", u"data_x\n_a 1\n", u""},
      {"blank lines and comments first", u"\n# c\n \t\ndata_x\n_a 1", u""},
      {"empty text", u"", u""},
      {"loop first", u"loop_\n_a\n1\n", kFirstBlock},
      {"tag first", u"_a 1\ndata_x\n", kFirstBlock},
      {"data_ alone", u"data_\n", u""},
      {"upper case", u"DATA_X\n", u""},
      {"mixed case", u"Data_x\n", u""},
      {"four letters only", u"data\n", kFirstBlock},
      {"hyphen", u"data-x\n", kFirstBlock},
      {"later headers need nothing", u"data_x\n_a 1\ndata_y\n_b 2\n", u""},
      {"parenthesis in a tag", u"data_x\n_a(1) 2\n", u"Invalid CIF tag: _a(1)"},
      {"underscore alone", u"data_x\n_\n", u"Invalid CIF tag: _"},
      {"bracket", u"data_x\n_a[1] 2\n", u"Invalid CIF tag: _a[1]"},
      {"slash", u"data_x\n_refine_ls_shift/su_max 0.001\n",
       u"Invalid CIF tag: _refine_ls_shift/su_max"},
      {"apostrophe", u"data_x\n_a'b 2\n", u"Invalid CIF tag: _a'b"},
      {"no-break space stays in the tag", u"data_x\n_a\u00A0value\n",
       u"Invalid CIF tag: _a\u00A0value"},
      {"TAB ends the tag", u"data_x\n_a\tvalue\n", u""},
      {"indented tag", u"data_x\n   _a 1\n", u""},
      {"non-ASCII letter", u"data_x\n_\u00E9 1\n", u"Invalid CIF tag: _\u00E9"},
      {"text field hides everything", u"data_x\n;\n_bad(\nloop_\n#\n\ndata\n;\n_a 1\n", u""},
      {"text field with text on its lines", u"data_x\n;text\n_bad(\n; end\n", u""},
      {"unclosed text field", u"data_x\n;\ntext\n", kUnclosed},
      {"unclosed after a closed one", u"data_x\n;\n;\n;\n", kUnclosed},
      {"indented semicolon is no delimiter", u"data_x\n ;\n_a 1\n", u""},
      {"loop with tags", u"data_x\nloop_\n\n# c\n_a\n_b\n1 2\n3 4\n", u""},
      {"loop as last line", u"data_x\nloop_", kLoopWithoutTags},
      {"loop then blank end", u"data_x\nloop_\n\n# c\n", kLoopWithoutTags},
      {"loop then value", u"data_x\nloop_\n1 2\n", kLoopWithoutTags},
      {"loop then loop", u"data_x\nloop_\nloop_\n_a\n1\n", kLoopWithoutTags},
      {"LOOP_ is a loop header", u"data_x\nLOOP_\n1\n", kLoopWithoutTags},
      {"indented loop header", u"data_x\n  loop_  \n1\n", kLoopWithoutTags},
      {"loop_ with a tag after it is no header", u"data_x\nloop_ _a\n_b(\n",
       u"Invalid CIF tag: _b("},
      {"loop header tags are not matched", u"data_x\nloop_\n_a(1)\n1\n", u""},
      {"line ending the header is not tested", u"data_x\nloop_\n_a\n_b(\n", u""},
      {"loop_ ending the header is not tested", u"data_x\nloop_\n_a\nloop_\n_b 1\n", u""},
      {"data line ending the header passes unseen", u"data_x\nloop_\n_a\ndata\n_b 1\n", u""},
      // The text field that starts a loop's values is left to the main pass,
      // which therefore sees it open and close.
      {"loop values start with a text field", u"data_x\nloop_\n_a\n;\ntext\n;\n_b 1\n", u""},
      {"loop values: text field left open", u"data_x\nloop_\n_a\n;\ntext\n", kUnclosed},
      {"semicolon right after loop_", u"data_x\nloop_\n;\n;\n", kLoopWithoutTags},
  };
  ExpectSentences(std::begin(kCases), std::end(kCases));
}

// The main pass allows 100000 lines, and the data_x header counts. 1 + 49999 + 50000 = 100000
// passes, while 1 + 100000 = 100001 fails. In the loop rows, 1 header plus 1 loop_ plus 99998
// makes 100000 counted lines. In the text field row, 1 + 1 + 99998 + 1 = 100001, so lines inside a
// text field count.
TEST(CifStrictCheckTest, LineLimitCountsOnlyLinesOfTheMainPass) {
  const std::u16string header = u"data_x\n";
  // The loop step reads "_a", "_b" and "1 2": three lines not counted.
  const std::u16string loop = u"loop_\n_a\n_b\n1 2\n";
  const StrictCase cases[] = {
      {"100000 lines", header + Repeat(u"# c\n", 49999) + Repeat(u"\n", 50000), u""},
      {"one blank line more", header + Repeat(u"\n", 100000), u"Too many lines."},
      {"one comment more", header + Repeat(u"# c\r\n", 100000), u"Too many lines."},
      {"loop lines are not counted", header + loop + Repeat(u"\n", 99998), u""},
      {"one main line more after a loop", header + loop + Repeat(u"\n", 99999),
       u"Too many lines."},
      {"text field lines count", header + u";\n" + Repeat(u"x\n", 99998) + u";\n",
       u"Too many lines."},
  };
  ExpectSentences(std::begin(cases), std::end(cases));
}

// The limit is 50000 tags. In the last row, 49999 plain tags plus "_c 1" make 50000 counted tags,
// and the ten tags under loop_ are left out, so it passes.
TEST(CifStrictCheckTest, TagLimitCountsMatchingTagsOutsideLoopHeaders) {
  const std::u16string header = u"data_x\n";
  const StrictCase cases[] = {
      {"50000 tags", header + Repeat(u"_a 1\n", 50000), u""},
      {"one tag more", header + Repeat(u"_a 1\n", 50001), u"Too many CIF tags."},
      {"invalid tag reported before it is counted", header + Repeat(u"_a 1\n", 50000) + u"_b(\n",
       u"Invalid CIF tag: _b("},
      {"loop header tags are not counted",
       header + Repeat(u"_a 1\n", 49999) + u"loop_\n" + Repeat(u"_b\n", 10) + u"1\n_c 1\n", u""},
  };
  ExpectSentences(std::begin(cases), std::end(cases));
}

// ValidateLoopBlock starts just after a loop_ line. It skips blank and comment lines and reads
// tags, then consumes the first line that is not a tag. A ';' line is put back so that the main
// pass opens the text field. With no tags it returns false yet still consumes the value line.
TEST(CifStrictCheckTest, LoopStepLeavesTheReaderAfterTheLineItRead) {
  struct LoopCase {
    const char* name;
    std::u16string after_header;
    bool ok;
    std::u16string next_line;  // what the main pass reads next; empty: nothing left
  };
  static const LoopCase kCases[] = {
      {"value line consumed", u"_a\n_b\n1 2\nnext\n", true, u"next"},
      {"blank and comment skipped", u"\n#c\n_a\nv\nnext", true, u"next"},
      {"text field delimiter put back", u"_a\n;\ntext\n", true, u";"},
      {"text at end", u"_a\n", true, u""},
      {"no tags, value consumed", u"v\nnext\n", false, u"next"},
  };
  for (const LoopCase& c : kCases) {
    // The reader starts at after_header, as if the loop_ line had just been read.
    TextLines reader(c.after_header);
    std::u16string error = u"stale";
    EXPECT_EQ(CifValidator::ValidateLoopBlock(reader, error), c.ok) << c.name;
    EXPECT_EQ(error, c.ok ? u"" : kLoopWithoutTags) << c.name;
    std::u16string_view line;
    // An exhausted reader maps to an empty string, which is what "text at end" expects.
    std::u16string next = reader.Next(&line) ? std::u16string(line) : u"";
    EXPECT_EQ(Utf16ToUtf8(next), Utf16ToUtf8(c.next_line)) << c.name;
  }
}

}  // namespace
}  // namespace tolvarine

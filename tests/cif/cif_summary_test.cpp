/*
 * Tests CifSummary::QuickAnalyzeCifAsync on raw bytes written to a scratch file. Each table row
 * gives the bytes and the data name, formula, cell text and minimum-data flag expected from them;
 * fields that are never set read "unknown". The rows cover byte-order marks, line ends, key case,
 * quoting and characters split by the reader's 1024-byte buffer. The call returns a future, and
 * the stream must already be closed when the call returns. Read failures, growth past the
 * 10485760-byte limit and an already closed stream reach the caller as exceptions from get().
 */
#include "cif/cif_summary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "cif/encoded_bytes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using namespace std::string_literals;
using testing::ScratchDir;
using testing::Utf16Bytes;
using testing::WriteFileBytes;

// With a data line, six tag lines are enough for HasMinimumData, and kFiveTags is one short; the
// "five tags" and "six tags" rows show this boundary.
const std::string kSixTags = "_t1\n_t2\n_t3\n_t4\n_t5\n_t6\n";
const std::string kFiveTags = "_t1\n_t2\n_t3\n_t4\n_t5\n";

// Expected summary: the data name is "ABC", and the formula is "C6 H6" with its quotes removed.
// The cell is "5.1 x 6.2 x 7.3(1)", the three lengths joined by " x ", and _cell_volume appears
// nowhere in the summary.
const std::string kWorkedExample =
    "data_ABC\n"
    "# made by hand\n"
    "_cell_length_a 5.1\n"
    "_cell_length_b '6.2'\n"
    "_cell_length_c 7.3(1)\n"
    "_chemical_formula_sum 'C6 H6'\n"
    "_cell_volume 229.4\n"
    "loop_\n"
    "_atom_site_label\n"
    "C1\n";

// `head` + `tail` after a data line, six tags and a padding comment, such
// that `head` ends with the last byte of the reader's first 1024-byte buffer.
std::string SplitAtBuffer(const std::string& head, const std::string& tail) {
  // The prefix is 7 + 24 = 31 bytes, and the 2 covers "#" and "\n". For head "_cell_length_a 1\r"
  // of 17 bytes, the padding is 1024 - 17 - 31 - 2 = 974, so the head ends exactly at byte 1024.
  std::string prefix = "data_x\n" + kSixTags;
  size_t padding = 1024 - head.size() - prefix.size() - 2;
  return prefix + "#" + std::string(padding, 'p') + "\n" + head + tail;
}

// One row of expectations; data_name, formula and cell are UTF-8 and compared after converting the
// summary's UTF-16 fields.
struct SummaryCase {
  const char* name;
  std::string bytes;
  std::string data_name;  // UTF-8
  std::string formula;
  std::string cell;
  bool has_minimum_data;
};

// Rows show that the last data_ line wins, even one inside a text field. Tag lines count toward
// the minimum, while loop_ and value lines do not. The formula keeps the rest of its line,
// comments included, and loses only single quotes at the ends. Each cell length keeps the first
// word with quotes removed. The malformed bytes become one U+FFFD each.
TEST(CifSummaryTest, ScanOfByteStreams) {
  const SummaryCase cases[] = {
      {"worked example", kWorkedExample, "ABC", "C6 H6", "5.1 x 6.2 x 7.3(1)", true},
      {"worked example, CR LF",
       "data_ABC\r\n_cell_length_a 5.1\r\n_cell_length_b '6.2'\r\n"
       "_cell_length_c 7.3(1)\r\n_chemical_formula_sum 'C6 H6'\r\n_cell_volume 229.4\r\n"
       "loop_\r\n_atom_site_label\r\nC1\r\n",
       "ABC", "C6 H6", "5.1 x 6.2 x 7.3(1)", true},
      {"worked example, CR only",
       "data_ABC\r_cell_length_a 5.1\r_cell_length_b '6.2'\r"
       "_cell_length_c 7.3(1)\r_chemical_formula_sum 'C6 H6'\r_cell_volume 229.4\r"
       "loop_\r_atom_site_label\rC1",
       "ABC", "C6 H6", "5.1 x 6.2 x 7.3(1)", true},
      {"worked example, UTF-8 mark", "\xEF\xBB\xBF" + kWorkedExample, "ABC", "C6 H6",
       "5.1 x 6.2 x 7.3(1)", true},
      {"worked example, UTF-16 LE", "\xFF\xFE" + Utf16Bytes(Utf8ToUtf16(kWorkedExample), true),
       "ABC", "C6 H6", "5.1 x 6.2 x 7.3(1)", true},
      {"worked example, UTF-16 BE", "\xFE\xFF" + Utf16Bytes(Utf8ToUtf16(kWorkedExample), false),
       "ABC", "C6 H6", "5.1 x 6.2 x 7.3(1)", true},
      {"empty stream", "", "unknown", "unknown", "unknown", false},
      {"blank and comment lines only", "\n  \n# data_x\n\t#_a 1\n", "unknown", "unknown", "unknown",
       false},
      {"data line and five tags", "data_x\n" + kFiveTags, "x", "unknown", "unknown", false},
      {"data line and six tags", "data_x\n" + kSixTags, "x", "unknown", "unknown", true},
      {"tags without data line", kSixTags + kSixTags, "unknown", "unknown", "unknown", false},
      {"data line alone", "data_x\n", "x", "unknown", "unknown", false},
      {"capitals", "DATA_X\n" + kSixTags, "X", "unknown", "unknown", true},
      {"capital first letter", "Data_y\n" + kSixTags, "y", "unknown", "unknown", true},
      {"letters without underscore", "data\n" + kSixTags, "unknown", "unknown", "unknown", false},
      {"hyphen for underscore", "data-x\n" + kSixTags, "unknown", "unknown", "unknown", false},
      {"prefix only", "data_\n" + kSixTags, "", "unknown", "unknown", true},
      {"name trimmed", "data_ \t x y \t\n" + kSixTags, "x y", "unknown", "unknown", true},
      {"last data line wins", "data_first\n" + kSixTags + "data_second\n_z\n", "second", "unknown",
       "unknown", true},
      {"indented lines",
       "  \tdata_x\n\t _cell_length_a 1\n _cell_length_b 2\n\t_cell_length_c 3\n" + kSixTags, "x",
       "unknown", "1 x 2 x 3", true},
      {"comment hides a tag", "data_x\n" + kFiveTags + "#_t6\n# _cell_length_a 1\n", "x", "unknown",
       "unknown", false},
      {"tag alone counts and sets nothing",
       "data_x\n" + kFiveTags + "_cell_length_a\n5.1\n_cell_length_b 1\n_cell_length_c 2\n", "x",
       "unknown", "unknown", true},
      {"formula tag alone sets nothing", "data_x\n_chemical_formula_sum\n'C6 H6'\n" + kFiveTags,
       "x", "unknown", "unknown", true},
      {"loop keyword and values do not count", "data_x\nloop_\n_t1\n_t2\n_t3\n1 2 3\n_t4\n_t5\n",
       "x", "unknown", "unknown", false},
      {"text field lines count", "data_x\n" + kFiveTags + ";\n_inside\n;\n", "x", "unknown",
       "unknown", true},
      {"data line inside a text field", "data_x\n" + kSixTags + ";\ndata_inner\n;\n", "inner",
       "unknown", "unknown", true},
      {"keys in capitals and mixed case",
       "data_x\n_CELL_LENGTH_A 1\n_Cell_Length_B 2\n_cell_LENGTH_c 3\n"
       "_CHEMICAL_FORMULA_SUM C\n" +
           kSixTags,
       "x", "C", "1 x 2 x 3", true},
      {"key matched after simple lower-case mapping",  // U+0130 maps to "i"
       "data_x\n_chem\xC4\xB0"
       "cal_formula_sum Fe\n" +
           kSixTags,
       "x", "Fe", "unknown", true},
      {"quotes removed from the value ends",
       "data_x\n_cell_length_a '5.1'\n_cell_length_b \"6.2\"\n_cell_length_c '\"7\"'\n" + kSixTags,
       "x", "unknown", "5.1 x 6.2 x 7", true},
      {"marks for missing values are values",
       "data_x\n_cell_length_a ?\n_cell_length_b .\n_cell_length_c 1(2)\n" + kSixTags, "x",
       "unknown", "? x . x 1(2)", true},
      {"first word of a value only",
       "data_x\n_cell_length_a 'a b'\n_cell_length_b 2 # two\n_cell_length_c\t3\t4\n" + kSixTags,
       "x", "unknown", "a x 2 x 3", true},
      {"quotes only give empty text",
       "data_x\n_cell_length_a a\n_cell_length_b ''\n_cell_length_c c\n" + kSixTags, "x", "unknown",
       "a x  x c", true},
      {"two lengths only",
       "data_x\n_cell_length_a 1\n_cell_length_c 3\n"
       "_chemical_formula_sum H2 O\n" +
           kSixTags,
       "x", "H2 O", "unknown", true},
      {"later lines overwrite",
       "data_x\n_cell_length_a 1\n_cell_length_b 2\n_cell_length_c 3\n_cell_length_a 9\n"
       "_chemical_formula_sum A\n_chemical_formula_sum B\n_chemical_formula_sum\n" +
           kSixTags,
       "x", "B", "9 x 2 x 3", true},
      {"formula in double quotes", "data_x\n_chemical_formula_sum \"C6 H6\"\n" + kSixTags, "x",
       "\"C6 H6\"", "unknown", true},
      {"formula after a TAB", "data_x\n_chemical_formula_sum\t'C6 H6'\n" + kSixTags, "x",
       "\t'C6 H6", "unknown", true},
      {"formula with a comment", "data_x\n_chemical_formula_sum C6 H6 # benzene\n" + kSixTags, "x",
       "C6 H6 # benzene", "unknown", true},
      {"formula of apostrophes only", "data_x\n_chemical_formula_sum ''  \n" + kSixTags, "x", "",
       "unknown", true},
      {"formula with blank inside the quotes",
       "data_x\n_chemical_formula_sum 'C22 H22 O '\n" + kSixTags, "x", "C22 H22 O", "unknown",
       true},
      {"malformed bytes", "data_\xFF\xC0x\n" + kSixTags, "\xEF\xBF\xBD\xEF\xBF\xBDx", "unknown",
       "unknown", true},
      {"very long line",
       "data_x\n" + kSixTags + "_cell_length_a " + std::string(200000, '7') +
           "\n_cell_length_b 1\n_cell_length_c 1\n",
       "x", "unknown", std::string(200000, '7') + " x 1 x 1", true},
      {"CR LF split by the buffer",
       SplitAtBuffer("_cell_length_a 1\r", "\n_cell_length_b 2\r\n_cell_length_c 3\r\n"), "x",
       "unknown", "1 x 2 x 3", true},
      {"two-byte character split by the buffer", SplitAtBuffer("data_caf\xC3", "\xA9\n"),
       "caf\xC3\xA9", "unknown", "unknown", true},
      {"three-byte character split after one byte",
       SplitAtBuffer("_chemical_formula_sum \xE2", "\x80\x94\n"), "x", "\xE2\x80\x94", "unknown",
       true},
      {"three-byte character split after two bytes",
       SplitAtBuffer("_chemical_formula_sum \xE2\x80", "\x94\n"), "x", "\xE2\x80\x94", "unknown",
       true},
  };
  // Each row rewrites the same file, so no case sees bytes left by another.
  ScratchDir dir;
  for (const SummaryCase& c : cases) {
    std::string path = dir.File("input.cif");
    WriteFileBytes(path, c.bytes);
    // The stream is handed to the summary, which must close it once the call returns, as checked
    // below.
    InputFile stream(path);
    // get() waits for the scan and rethrows any failure from it.
    CifSummary summary = CifSummary::QuickAnalyzeCifAsync(stream).get();
    EXPECT_FALSE(stream.IsOpen()) << c.name;
    EXPECT_EQ(Utf16ToUtf8(summary.DataName), c.data_name) << c.name;
    EXPECT_EQ(Utf16ToUtf8(summary.Formula), c.formula) << c.name;
    EXPECT_EQ(Utf16ToUtf8(summary.Cell), c.cell) << c.name;
    EXPECT_EQ(summary.HasMinimumData, c.has_minimum_data) << c.name;
  }
}

TEST(CifSummaryTest, ReadFailureFailsTheResultAndClosesTheStream) {
  // Opening works but every read fails, even for a privileged user.
  const std::string path = "/proc/self/mem";
  // Skips rather than fails on systems without this file.
  if (!FileExists(path)) GTEST_SKIP() << "no " << path;
  InputFile stream(path);
  // The stream is checked as closed before get(), so closing does not wait for the result.
  std::future<CifSummary> result = CifSummary::QuickAnalyzeCifAsync(stream);
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_THROW(result.get(), std::runtime_error);
}

// The validator has allowed no more than the size limit; a file that grows
// past it before the summary reads it fails the summary.
TEST(CifSummaryTest, StreamThatGrowsPastTheSizeLimitFailsTheResult) {
  // 10 MiB, that is 10 × 1024 × 1024 bytes.
  constexpr size_t kLimitBytes = 10485760;
  ScratchDir dir;
  const std::string path = dir.File("input.cif");
  const std::string start = "data_x\n" + kSixTags;
  // Exactly the limit must still give a summary, and one byte more must throw ReadLimitExceeded.
  for (size_t total : {kLimitBytes, kLimitBytes + 1}) {
    SCOPED_TRACE(total);
    WriteFileBytes(path, start);
    // The stream is opened before the file is appended to, so the growth happens after opening, as
    // the comment above the test describes.
    InputFile stream(path);
    std::ofstream(path, std::ios::binary | std::ios::app)
        << std::string(total - start.size(), '\n');
    std::future<CifSummary> result = CifSummary::QuickAnalyzeCifAsync(stream);
    EXPECT_FALSE(stream.IsOpen());
    if (total == kLimitBytes) {
      EXPECT_TRUE(result.get().HasMinimumData);
    } else {
      EXPECT_THROW(result.get(), ReadLimitExceeded);
    }
  }
}

// Closing before the call leaves nothing to read, and the failure must come out of get() as
// std::runtime_error.
TEST(CifSummaryTest, UnreadableStreamFailsTheResult) {
  ScratchDir dir;
  std::string path = dir.File("input.cif");
  WriteFileBytes(path, "data_x\n" + kSixTags);
  InputFile stream(path);
  stream.Close();
  EXPECT_THROW(CifSummary::QuickAnalyzeCifAsync(stream).get(), std::runtime_error);
}

}  // namespace
}  // namespace tolvarine

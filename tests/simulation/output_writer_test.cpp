/*
 * Tests OutputWriter against a scratch placeholder folder: each test writes placeholder files into
 * data, calls one writer method and reads back the bytes it produced. Reading decodes a
 * placeholder by its byte-order mark when one is present, and otherwise by the requested encoding.
 * Comparison results are written as UTF-8 with a mark, and alerts as ASCII with the input and
 * output file names put in. Binary placeholders are copied unchanged. A missing placeholder or an
 * uncreatable destination raises an error carrying the path and leaves the destination as it was.
 */
#include "simulation/output_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "cif/cif_summary.h"
#include "platform/files.h"
#include "simulation/simulation_stats.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using namespace std::string_literals;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

class OutputWriterTest : public ::testing::Test {
 protected:
  // data is declared before writer, so writer is built with the folder path. The folder itself is
  // only created afterwards, in the body.
  OutputWriterTest() : data(scratch.File("data")), writer(data) {
    std::filesystem::create_directory(data);
  }

  // Each call replaces any earlier placeholder of the same name, so the table cases can share one
  // file.
  void Placeholder(const std::string& name, std::string_view bytes) {
    WriteFileBytes(JoinPath(data, name), bytes);
  }

  // The run values passed here are arbitrary; ComparisonResultsIgnoreTheRunValues shows that none
  // of them appear in the output.
  void WriteComparison(const std::string& path) {
    CifSummary summary;
    writer.WriteComparisonResults(path, "in/x.cif", "out/y.cif", "SYMMETRY", "MACELES",
                                  SimulationStats(true, u"m"), summary);
  }

  ScratchDir scratch;
  std::string data;
  OutputWriter writer;
};

struct ReadCase {
  std::string bytes;
  Encoding encoding;
  std::u16string expected;
};

TEST_F(OutputWriterTest, ReadPlaceholderDecodesByMarkOrEncoding) {
  static const ReadCase kCases[] = {
      {"abc", Encoding::kUtf8, u"abc"},
      {"\xEF\xBB\xBF" "abc", Encoding::kUtf8, u"abc"},
      {"caf\xC3\xA9", Encoding::kUtf8, u"caf\u00E9"},
      {"a\xFF", Encoding::kUtf8, u"a\uFFFD"},
      {"caf\xC3\xA9", Encoding::kAscii, u"caf??"},
      {"\xEF\xBB\xBF" "caf\xC3\xA9", Encoding::kAscii, u"caf\u00E9"},
      {"\xFF\xFE\x61\x00\xE9\x00"s, Encoding::kAscii, u"a\u00E9"},
      {"\xFE\xFF\x00\x61"s, Encoding::kUtf8, u"a"},
      {"", Encoding::kAscii, u""},
  };
  for (const ReadCase& c : kCases) {
    Placeholder("p.txt", c.bytes);
    EXPECT_EQ(writer.ReadPlaceholder("p.txt", c.encoding), c.expected) << "bytes: " << c.bytes;
  }
}

struct EncodingCase {
  std::string placeholder;
  std::string comparison;  // the comparison results written from it
  std::string alerts;      // the alerts written from it (no names in it)
};

TEST_F(OutputWriterTest, TextOutputsAreReencoded) {
  // Comparison results always start with the UTF-8 mark, and undecodable bytes come out as the
  // encoded replacement character. Alerts give one "?" per character read: unmarked bytes read as
  // ASCII give one per byte, while marked UTF-8 gives one per character and two for a character
  // above U+FFFF. Line endings pass through unchanged.
  static const EncodingCase kCases[] = {
      {"", "\xEF\xBB\xBF", ""},
      {"plain\r\ntext\n", "\xEF\xBB\xBFplain\r\ntext\n", "plain\r\ntext\n"},
      {"\xEF\xBB\xBF" "marked", "\xEF\xBB\xBFmarked", "marked"},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF", ""},
      {"caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf??"},
      {"\xEF\xBB\xBF" "caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9", "caf?"},
      {"\xF0\x9F\x98\x80", "\xEF\xBB\xBF\xF0\x9F\x98\x80", "????"},
      {"\xEF\xBB\xBF\xF0\x9F\x98\x80", "\xEF\xBB\xBF\xF0\x9F\x98\x80", "??"},
      {"x\xFFy", "\xEF\xBB\xBFx\xEF\xBF\xBDy", "x?y"},
      // A UTF-16 mark selects UTF-16 over ASCII for the alerts, too.
      {"\xFF\xFE" "a\0\xE9\0"s, "\xEF\xBB\xBF" "a\xC3\xA9", "a?"},
  };
  for (const EncodingCase& c : kCases) {
    Placeholder("placeholder_comparison_results.txt", c.placeholder);
    Placeholder("placeholder_alerts.rtf", c.placeholder);
    std::string comparison = scratch.File("comparison.txt");
    std::string alerts = scratch.File("alerts.rtf");
    WriteComparison(comparison);
    writer.WriteAlerts(alerts, "in/x.cif", "out/y.cif");
    EXPECT_EQ(ReadFileBytes(comparison), c.comparison) << "placeholder: " << c.placeholder;
    EXPECT_EQ(ReadFileBytes(alerts), c.alerts) << "placeholder: " << c.placeholder;
  }
}

// Unlike alerts, comparison results keep input.cif and output.cif as written, and the longer old
// file is truncated.
TEST_F(OutputWriterTest, ComparisonResultsIgnoreTheRunValues) {
  Placeholder("placeholder_comparison_results.txt", "Report input.cif output.cif\n");
  std::string path = scratch.File("comparison.txt");
  WriteFileBytes(path, "an older and longer report that must be truncated");
  WriteComparison(path);
  EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBFReport input.cif output.cif\n");
}

struct AlertsCase {
  std::string placeholder;
  std::string input_path;
  std::string output_path;
  std::string expected;
};

TEST_F(OutputWriterTest, AlertsCarryTheFileNames) {
  // Each name occurrence is replaced in one pass over the placeholder, so text already put in is
  // never scanned again. Matching is exact and case-sensitive, and the directory part of each path
  // is dropped.
  static const AlertsCase kCases[] = {
      {"{\\rtf1 In: input.cif\\par Out: output.cif\\par}", "/jobs/7/sample.cif", "out/result.cif",
       "{\\rtf1 In: sample.cif\\par Out: result.cif\\par}"},
      {"input.cif input.cif output.cif", "a.cif", "b.cif", "a.cif a.cif b.cif"},
      {"input.cifoutput.cif", "bare.cif", "/r.cif", "bare.cifr.cif"},
      // Names are put in once; an inserted name is never rewritten.
      {"input.cif|output.cif", "my_output.cif", "result.cif", "my_output.cif|result.cif"},
      {"input.cif|output.cif", "output.cif", "input.cif", "output.cif|input.cif"},
      // Exact, case-sensitive, also inside a longer word.
      {"Input.cif OUTPUT.CIF sample_input.cif input.cifs", "x.cif", "y.cif",
       "Input.cif OUTPUT.CIF sample_x.cif x.cifs"},
      {"no names here", "x.cif", "y.cif", "no names here"},
      {"", "x.cif", "y.cif", ""},
      // RTF's own characters in a name are escaped so they stay text.
      {"{input.cif}", "d/a\\b{c}.cif", "o.cif", "{a\\\\b\\{c\\}.cif}"},
      {"output.cif", "i.cif", "d/}\\par{.cif", "\\}\\\\par\\{.cif"},
      // Outside ASCII: one "?" per character, two above U+FFFF.
      {"input.cif output.cif", "caf\xC3\xA9.cif", "\xF0\x9F\x98\x80.cif", "caf?.cif ??.cif"},
      {"input.cif", "in/\xFF.cif", "o.cif", "?.cif"},
  };
  for (const AlertsCase& c : kCases) {
    Placeholder("placeholder_alerts.rtf", c.placeholder);
    std::string path = scratch.File("alerts.rtf");
    writer.WriteAlerts(path, c.input_path, c.output_path);
    EXPECT_EQ(ReadFileBytes(path), c.expected)
        << c.placeholder << " with " << c.input_path << ", " << c.output_path;
  }
}

TEST_F(OutputWriterTest, CopyReplacesTheDestinationByteForByte) {
  // The image holds zero bytes, a CR LF pair and a high byte, and the 100-byte old destination is
  // longer, so equality proves an exact copy with truncation.
  std::string image = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xFF"s;
  Placeholder("placeholder_labels.png", image);
  std::string destination = scratch.File("labels.png");
  WriteFileBytes(destination, std::string(100, 'x'));
  writer.CopyPlaceholderBinary("placeholder_labels.png", destination);
  EXPECT_EQ(ReadFileBytes(destination), image);
}

struct MissingCase {
  const char* what;
  std::function<void(OutputWriter&, const std::string&)> operation;
  std::string expected;  // "<data>" stands for the placeholder folder
};

TEST_F(OutputWriterTest, MissingPlaceholderLeavesTheOutputAlone) {
  // Each operation throws FileNotFoundError naming the placeholder path plus the hint, and, as the
  // final check shows, leaves the destination holding "old bytes".
  const MissingCase kCases[] = {
      {"read",
       [](OutputWriter& w, const std::string&) { w.ReadPlaceholder("p.cif", Encoding::kUtf8); },
       "Placeholder data file not found: <data>/p.cif. Ensure the 'data' folder is present next "
       "to the executable."},
      {"copy",
       [](OutputWriter& w, const std::string& out) { w.CopyPlaceholderBinary("p.png", out); },
       "Placeholder image not found: <data>/p.png. Ensure the 'data' folder is present next to "
       "the executable."},
      {"comparison",
       [this](OutputWriter&, const std::string& out) { WriteComparison(out); },
       "Placeholder data file not found: <data>/placeholder_comparison_results.txt. Ensure the "
       "'data' folder is present next to the executable."},
      {"alerts",
       [](OutputWriter& w, const std::string& out) { w.WriteAlerts(out, "a.cif", "b.cif"); },
       "Placeholder data file not found: <data>/placeholder_alerts.rtf. Ensure the 'data' folder "
       "is present next to the executable."},
  };
  // A directory by a placeholder's name counts as missing.
  std::filesystem::create_directory(JoinPath(data, "p.png"));
  for (const MissingCase& c : kCases) {
    std::string output = scratch.File("output");
    WriteFileBytes(output, "old bytes");
    size_t at = c.expected.find("<data>");
    // The length of "<data>" is 6; the placeholder folder's path replaces that token in the
    // expected text.
    std::string expected = c.expected.substr(0, at) + data + c.expected.substr(at + 6);
    try {
      c.operation(writer, output);
      // This line is reached only when the operation returned without throwing.
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const FileNotFoundError& failure) {
      EXPECT_EQ(std::string(failure.what()), expected) << c.what;
    }
    EXPECT_EQ(ReadFileBytes(output), "old bytes") << c.what;
  }
}

TEST_F(OutputWriterTest, WriteFailureCarriesThePlatformMessage) {
  Placeholder("placeholder_alerts.rtf", "input.cif");
  // The parent folder does not exist, so the platform's own message ends the runtime_error text
  // after the quoted path.
  std::string destination = scratch.File("missing/alerts.rtf");
  try {
    writer.WriteAlerts(destination, "a.cif", "b.cif");
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Could not create '" + destination + "': No such file or directory");
  }
}

}  // namespace
}  // namespace tolvarine

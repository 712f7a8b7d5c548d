// The whole course of AnalysisSimulator::Run, in-process: a recorded console,
// a fixed clock, scripted draws and waits, and a scratch placeholder folder.

#include "simulation/analysis_simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "cif/cif_summary.h"
#include "platform/files.h"
#include "settings/app_settings.h"
#include "simulation/simulation_doubles.h"
#include "support/recording_console.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using namespace std::string_literals;
using testing::FixedClock;
using testing::ReadFileBytes;
using testing::RecordingConsole;
using testing::RecordingSleeper;
using testing::ScratchDir;
using testing::ScriptedRandom;
using testing::WriteFileBytes;

// The image placeholders hold a zero byte, a carriage return and a high byte, so the byte-for-byte
// checks show that the images are copied without any text handling.
const std::string kLabels = "\x89PNG labels\0\r\n"s;
const std::string kHeatmap = "\x89PNG heatmap\xFF"s;
const std::string kDescriptors = "\x89PNG descriptors"s;
// This placeholder has no mark; Expected shows that the run writes the output CIF with the UTF-8
// mark put in front.
const std::string kOutputCif = "data_result\n_cell_length_a 5.0\n";
// This placeholder already starts with the mark and holds a two-byte character, and Expected shows
// that the run leaves it exactly as it is.
const std::string kComparison = "\xEF\xBB\xBFResult: caf\xC3\xA9\n";
// The names input.cif and output.cif in here are replaced in a run by the file names of the input
// path and the CIF output path, giving job.cif and result.cif.
const std::string kAlerts = "{\\rtf1 input.cif; output.cif\\par}";

// The six outputs in argument order (arguments 5 to 10).
enum Output { kComparisonOut, kAlertsOut, kLabelsOut, kHeatmapOut, kDescriptorsOut, kCifOut };
// This is the size of outputs and the bound of every loop over outputs, so it must match the
// number of enum values.
constexpr int kAllOutputs = 6;

// The fixture builds, inside a scratch folder, a data folder holding all six placeholders and an
// empty out folder, and points the six outputs into out.
class RunTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so console exists before sleeper takes its buffer,
  // and scratch exists before data and out are taken from it. Because sleeper writes into
  // console.out, each wait shows up as "{sleep 1000}" among the countdown text.
  RunTest() : sleeper(&console.out), data(scratch.File("data")), out(scratch.File("out")) {
    std::filesystem::create_directory(data);
    std::filesystem::create_directory(out);
    WriteFileBytes(JoinPath(data, "placeholder_labels.png"), kLabels);
    WriteFileBytes(JoinPath(data, "placeholder_heatmap.png"), kHeatmap);
    WriteFileBytes(JoinPath(data, "placeholder_descriptors.png"), kDescriptors);
    WriteFileBytes(JoinPath(data, "placeholder_output.cif"), kOutputCif);
    WriteFileBytes(JoinPath(data, "placeholder_comparison_results.txt"), kComparison);
    WriteFileBytes(JoinPath(data, "placeholder_alerts.rtf"), kAlerts);
    // With both bounds at zero, Delay draws no count and waits not at all, so tests that are not
    // about timing consume no scripted ints.
    settings.MinDelaySec = 0;
    settings.MaxDelaySec = 0;
    outputs[kComparisonOut] = out + "/comparison_results.txt";
    outputs[kAlertsOut] = out + "/alerts.rtf";
    outputs[kLabelsOut] = out + "/labels.png";
    outputs[kHeatmapOut] = out + "/heatmap.png";
    outputs[kDescriptorsOut] = out + "/descriptors.png";
    outputs[kCifOut] = out + "/result.cif";
  }

  // The input path contains a space to show that it reaches the log lines whole. The result is the
  // exit code: 0 for a finished run and 100 after a failed phase.
  int32_t Run(const std::string& atomFiltering = "NONE") {
    // A new writer is built on every call, so a test that reassigns data (as
    // FailedPhaseKeepsWhatWasWritten does) reads placeholders from the new folder.
    AnalysisSimulator simulator(settings, OutputWriter(data));
    return simulator.Run(atomFiltering, "MACELES", "POWERUSER", "in put/job.cif",
                         outputs[kComparisonOut], outputs[kAlertsOut], outputs[kLabelsOut],
                         outputs[kHeatmapOut], outputs[kDescriptorsOut], outputs[kCifOut],
                         CifSummary());
  }

  // What a finished run leaves at each output.
  static std::string Expected(int output) {
    // Only two outputs differ from their placeholders. The alerts get the file names of the input
    // and CIF paths, and the CIF gets a leading mark. The images and the already-marked comparison
    // results stay byte-identical.
    switch (output) {
      case kComparisonOut: return kComparison;
      case kAlertsOut: return "{\\rtf1 job.cif; result.cif\\par}";
      case kLabelsOut: return kLabels;
      case kHeatmapOut: return kHeatmap;
      case kDescriptorsOut: return kDescriptors;
      default: return "\xEF\xBB\xBF" + kOutputCif;
    }
  }

  RecordingConsole console;
  // Every log line in these tests is stamped [23:59:58].
  FixedClock clock{{23, 59, 58}};
  // ScriptedRandom hands out ints and doubles in list order. int_ranges records the range of each
  // int draw, and double_draws counts the double draws.
  ScriptedRandom random;
  RecordingSleeper sleeper;
  AppSettings settings;
  ScratchDir scratch;
  std::string data;
  std::string out;
  std::string outputs[kAllOutputs];
};

TEST_F(RunTest, WholeCourse) {
  // With a range of 1..2, each of phases 1 to 5 draws its countdown length. The ints {1, 2, 1, 1,
  // 2} give countdowns of 1, 2, 1, 1 and 2 seconds, which the expected text follows.
  settings.MinDelaySec = 1;
  settings.MaxDelaySec = 2;
  // A phase fails only on a draw strictly below the probability. Each scripted double is at least
  // 0.25, so none fails, and the first one shows that a draw equal to the probability passes.
  settings.EmulateErrors = true;
  settings.ErrorProbability = 0.25;
  random.ints = {1, 2, 1, 1, 2};
  random.doubles = {0.25, 0.5, 0.75, 0.99, 0.3};
  ASSERT_EQ(Run(), 0);
  // After each countdown, 60 spaces between two carriage returns blank out its line.
  const std::string clear = "\r" + std::string(60, ' ') + "\r";
  // Each phase prints a blank line, its #STEP line and another blank line, then its header and its
  // OK line. Phase 6 has no countdown between the two.
  EXPECT_EQ(console.out,
            "\n"
            "[23:59:58] [INFO] Tolvarine starting\n"
            "[23:59:58] [INFO]   Atom filtering   : NONE\n"
            "[23:59:58] [INFO]   Energy calc.     : MACELES\n"
            "[23:59:58] [INFO]   Power user mode  : POWERUSER\n"
            "[23:59:58] [INFO]   Input            : in put/job.cif\n"
            "\n"
            "\n#STEP:1/6\n\n"
            "[23:59:58] [1/6] [1/6] Loading input file: in put/job.cif ...\n"
            "\r  (simulating phase 1 \u2014 1s remaining)  {sleep 1000}" + clear +
            "[23:59:58] [OK] [1/6] Input file loaded. Structure: CSD_CIF (CIF format)\n"
            "\n#STEP:2/6\n\n"
            "[23:59:58] [2/6] [2/6] Applying atom filtering: NONE ...\n"
            "\r  (simulating phase 2 \u2014 2s remaining)  {sleep 1000}"
            "\r  (simulating phase 2 \u2014 1s remaining)  {sleep 1000}" + clear +
            "[23:59:58] [OK] [2/6] Atom filtering complete.\n"
            "\n#STEP:3/6\n\n"
            "[23:59:58] [3/6] [3/6] Running energy calculation: MACELES ...\n"
            "\r  (simulating phase 3 \u2014 1s remaining)  {sleep 1000}" + clear +
            "[23:59:58] [OK] [3/6] Energy calculation complete.\n"
            "\n#STEP:4/6\n\n"
            "[23:59:58] [4/6] [4/6] Generating structure visualizations ...\n"
            "\r  (simulating phase 4 \u2014 1s remaining)  {sleep 1000}" + clear +
            "[23:59:58] [OK] [4/6] Visualizations written: labels.png, heatmap.png, "
            "descriptors.png\n"
            "\n#STEP:5/6\n\n"
            "[23:59:58] [5/6] [5/6] Writing output CIF: " + outputs[kCifOut] + " ...\n"
            "\r  (simulating phase 5 \u2014 2s remaining)  {sleep 1000}"
            "\r  (simulating phase 5 \u2014 1s remaining)  {sleep 1000}" + clear +
            "[23:59:58] [OK] [5/6] Output CIF written.\n"
            "\n#STEP:6/6\n\n"
            "[23:59:58] [6/6] [6/6] Writing comparison results and alerts ...\n"
            "[23:59:58] [OK] [6/6] Reports written: comparison_results.txt, alerts.rtf\n"
            "\n"
            "[23:59:58] [INFO] Analysis complete. Exit code: 0\n"
            "\n");
  // A finished run writes nothing to err, while a failed one writes a single newline there (see
  // FailedPhaseKeepsWhatWasWritten).
  EXPECT_EQ(console.err, "");
  // Phase 6 neither waits nor draws.
  EXPECT_EQ(random.double_draws, 5);
  // There is one int range per countdown of phases 1 to 5.
  EXPECT_EQ(random.int_ranges.size(), 5u);
  for (int i = 0; i < kAllOutputs; ++i) {
    EXPECT_EQ(ReadFileBytes(outputs[i]), Expected(i)) << outputs[i];
  }
}

// The "(symmetry operations applied)" suffix appears only for the uppercase word; other spellings
// get the plain line.
TEST_F(RunTest, SymmetrySuffixOnlyForTheExactWord) {
  static const struct {
    const char* word;
    const char* line;
  } kCases[] = {
      {"SYMMETRY", "[23:59:58] [OK] [2/6] Atom filtering complete. (symmetry operations applied)\n"},
      {"symmetry", "[23:59:58] [OK] [2/6] Atom filtering complete.\n"},
      {"Symmetry", "[23:59:58] [OK] [2/6] Atom filtering complete.\n"},
  };
  for (const auto& c : kCases) {
    // Clearing the console makes find locate this run's OK line rather than one left by an earlier
    // case.
    console.out.clear();
    ASSERT_EQ(Run(c.word), 0) << c.word;
    size_t start = console.out.find("[23:59:58] [OK] [2/6]");
    ASSERT_NE(start, std::string::npos) << c.word;
    // The substring runs from the OK tag through its newline, inclusive.
    std::string line = console.out.substr(start, console.out.find('\n', start) + 1 - start);
    EXPECT_EQ(line, c.line) << c.word;
  }
}

TEST_F(RunTest, ExistingOutputsAreReplaced) {
  // The stale files are 500 bytes, longer than any new content, so the equality checks prove each
  // output is truncated and not overwritten in place.
  for (const std::string& path : outputs) WriteFileBytes(path, std::string(500, 'o'));
  ASSERT_EQ(Run(), 0);
  for (int i = 0; i < kAllOutputs; ++i) {
    EXPECT_EQ(ReadFileBytes(outputs[i]), Expected(i)) << outputs[i];
  }
}

TEST_F(RunTest, SameDestinationTwice) {
  // Heat-map and labels now share one path; the heat map is written later and wins, and the log
  // lists labels.png twice.
  outputs[kHeatmapOut] = outputs[kLabelsOut];
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFileBytes(outputs[kLabelsOut]), kHeatmap);
  EXPECT_NE(console.out.find("[23:59:58] [OK] [4/6] Visualizations written: labels.png, "
                             "labels.png, descriptors.png\n"),
            std::string::npos);
}

// A console that stops taking writes is not a phase failure: from whichever
// write it fails, the failure leaves Run as it is, also from inside a phase's
// failure report.
TEST_F(RunTest, ConsoleFailurePassesOnFromEveryWrite) {
  // The first pass covers the writes of a finished run. The second removes the descriptors
  // placeholder so that phase 4 fails, which adds the writes of the failure report.
  testing::ExpectConsoleFailurePassesOn([&] { Run(); });
  std::filesystem::remove(data + "/placeholder_descriptors.png");
  testing::ExpectConsoleFailurePassesOn([&] { Run(); });
}

// Each entry describes one forced failure: how it is caused, which phase fails and with what text,
// and how many outputs were already replaced when it happened.
struct FailureCase {
  const char* name;
  double probability;             // simulated failures are on when above 0
  std::vector<double> draws;      // one per phase that reaches its draw
  std::function<void(const std::string& data, std::string* outputs)> setup;
  int step;                       // the failing phase
  const char* header;             // its header message
  std::string failure;            // "<data>" and "<out>" stand for the folders
  int written;                    // outputs 0..written-1 in writing order are new
};

// Outputs in the order a run writes them.
constexpr int kWritingOrder[kAllOutputs] = {kLabelsOut,      kHeatmapOut, kDescriptorsOut,
                                            kCifOut,         kComparisonOut, kAlertsOut};

// remove_all deletes both plain files and directories, which the directory cases need.
void Remove(const std::string& path) { std::filesystem::remove_all(path); }

// Only the first occurrence of each token is replaced; no template here holds a token twice. For
// example, "<data>/p.cif" with data "/s/data" becomes "/s/data/p.cif".
std::string Fill(std::string text, const std::string& data, const std::string& out) {
  for (auto [token, value] : {std::pair<std::string, std::string>{"<data>", data}, {"<out>", out}}) {
    size_t at = text.find(token);
    if (at != std::string::npos) text = text.substr(0, at) + value + text.substr(at + token.size());
  }
  return text;
}

// This suffix ends every "not found" message for a placeholder.
const std::string kHint = ". Ensure the 'data' folder is present next to the executable.";

TEST_F(RunTest, FailedPhaseKeepsWhatWasWritten) {
  // In the cases with probability 0, emulation is off and nothing is drawn. The alerts case sets
  // emulation on with a tiny probability, so phases 1 to 5 each consume one 0.9 and phase 6 must
  // draw none, or the emptiness check fails.
  const FailureCase kCases[] = {
      {"phase 1 by simulation", 1.0, {0.0}, nullptr, 1,
       "[1/6] Loading input file: in put/job.cif ...",
       "Phase [1/6] \"Loading input file\" failed: I/O error reading input file: unexpected EOF "
       "at byte 2048.",
       0},
      {"phase 3 by simulation", 0.5, {0.9, 0.5, 0.1}, nullptr, 3,
       "[3/6] Running energy calculation: MACELES ...",
       "Phase [3/6] \"Running energy calculation\" failed: Energy calculation 'MACELES' failed: "
       "convergence not reached.",
       0},
      {"phase 4 by simulation", 0.5, {0.9, 0.9, 0.9, 0.1}, nullptr, 4,
       "[4/6] Generating structure visualizations ...",
       "Phase [4/6] \"Generating structure visualizations\" failed: Visualization rendering "
       "failed: graphics pipeline returned null framebuffer.",
       0},
      {"data folder missing", 0, {}, [](auto& d, auto*) { Remove(d); }, 4,
       "[4/6] Generating structure visualizations ...",
       "Phase [4/6] \"Generating structure visualizations\" failed: Placeholder image not found: "
       "<data>/placeholder_labels.png" + kHint,
       0},
      {"heat-map placeholder is a directory", 0, {},
       [](auto& d, auto*) {
         // A directory carrying the placeholder's name counts as missing, so labels is written
         // first and the heat-map copy then fails, leaving written at 1.
         Remove(d + "/placeholder_heatmap.png");
         std::filesystem::create_directory(d + "/placeholder_heatmap.png");
       },
       4, "[4/6] Generating structure visualizations ...",
       "Phase [4/6] \"Generating structure visualizations\" failed: Placeholder image not found: "
       "<data>/placeholder_heatmap.png" + kHint,
       1},
      {"descriptors placeholder missing", 0, {},
       [](auto& d, auto*) { Remove(d + "/placeholder_descriptors.png"); }, 4,
       "[4/6] Generating structure visualizations ...",
       "Phase [4/6] \"Generating structure visualizations\" failed: Placeholder image not found: "
       "<data>/placeholder_descriptors.png" + kHint,
       2},
      {"phase 5 by simulation", 0.5, {0.9, 0.9, 0.9, 0.9, 0.0}, nullptr, 5,
       "[5/6] Writing output CIF: <out>/result.cif ...",
       "Phase [5/6] \"Writing output CIF\" failed: Output CIF write failed: disk quota exceeded.",
       3},
      {"output CIF placeholder missing", 0, {},
       [](auto& d, auto*) { Remove(d + "/placeholder_output.cif"); }, 5,
       "[5/6] Writing output CIF: <out>/result.cif ...",
       "Phase [5/6] \"Writing output CIF\" failed: Placeholder data file not found: "
       "<data>/placeholder_output.cif" + kHint,
       3},
      {"output CIF path is a directory", 0, {},
       [](auto&, auto* o) {
         // When the destination itself is a directory, the message carries the platform's own text
         // "Is a directory". The three images were already written, so written is 3.
         Remove(o[kCifOut]);
         std::filesystem::create_directory(o[kCifOut]);
       },
       5, "[5/6] Writing output CIF: <out>/result.cif ...",
       "Phase [5/6] \"Writing output CIF\" failed: Could not create '<out>/result.cif': Is a "
       "directory",
       3},
      {"comparison placeholder missing", 0, {},
       [](auto& d, auto*) { Remove(d + "/placeholder_comparison_results.txt"); }, 6,
       "[6/6] Writing comparison results and alerts ...",
       "Phase [6/6] \"Writing comparison results and alerts\" failed: Placeholder data file not "
       "found: <data>/placeholder_comparison_results.txt" + kHint,
       4},
      {"alerts placeholder missing", 1e-300, {0.9, 0.9, 0.9, 0.9, 0.9},
       [](auto& d, auto*) { Remove(d + "/placeholder_alerts.rtf"); }, 6,
       "[6/6] Writing comparison results and alerts ...",
       "Phase [6/6] \"Writing comparison results and alerts\" failed: Placeholder data file not "
       "found: <data>/placeholder_alerts.rtf" + kHint,
       5},
      {"alerts path is a directory", 0, {},
       [](auto&, auto* o) {
         Remove(o[kAlertsOut]);
         std::filesystem::create_directory(o[kAlertsOut]);
       },
       6, "[6/6] Writing comparison results and alerts ...",
       "Phase [6/6] \"Writing comparison results and alerts\" failed: Could not create "
       "'<out>/alerts.rtf': Is a directory",
       5},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own scratch folder, and data is copied from the untouched fixture folder,
    // so one case's setup edits never reach another case.
    ScratchDir each;
    data = each.File("data");
    out = each.File("out");
    std::filesystem::copy(scratch.File("data"), data);
    std::filesystem::create_directory(out);
    // Each output keeps its fixture file name but moves into this case's out folder, and is filled
    // with "old bytes" so replaced outputs can be told from untouched ones.
    for (int i = 0; i < kAllOutputs; ++i) {
      outputs[i] = out + "/" + GetFileName(outputs[i]);
      WriteFileBytes(outputs[i], "old bytes");
    }
    if (c.setup) c.setup(data, outputs);
    // A probability of 0 turns emulation off entirely, so such cases script no draws.
    settings.EmulateErrors = c.probability > 0;
    settings.ErrorProbability = c.probability;
    random.doubles.assign(c.draws.begin(), c.draws.end());
    // The expectations read recorded rather than the fixture's console, so the output of this run
    // goes to the console constructed here.
    RecordingConsole recorded;

    EXPECT_EQ(Run(), 100);

    // With zero delays, the header is followed directly by the error line, with no countdown and
    // no OK line. A blank line and the aborted line close the run.
    std::string tail = "\n#STEP:" + std::to_string(c.step) + "/6\n\n[23:59:58] [" +
                       std::to_string(c.step) + "/6] " + Fill(c.header, data, out) +
                       "\n[23:59:58] [ERROR] " + Fill(c.failure, data, out) +
                       "\n\n[23:59:58] [INFO] Analysis aborted. Exit code: 100\n";
    ASSERT_GE(recorded.out.size(), tail.size());
    EXPECT_EQ(recorded.out.substr(recorded.out.size() - tail.size()), tail);
    EXPECT_EQ(recorded.err, "\n");
    // An empty list shows that the run consumed exactly the scripted draws, no more and no fewer.
    EXPECT_TRUE(random.doubles.empty());
    for (int k = 0; k < kAllOutputs; ++k) {
      int output = kWritingOrder[k];
      // Outputs that a case turned into directories cannot be read back, so they are skipped.
      if (std::filesystem::is_directory(outputs[output])) continue;
      // Outputs that come before the failure in writing order hold their new content and the rest
      // still hold "old bytes". A failed phase removes nothing already written and leaves nothing
      // half-written.
      EXPECT_EQ(ReadFileBytes(outputs[output]), k < c.written ? Expected(output) : "old bytes")
          << outputs[output];
    }
  }
}

}  // namespace
}  // namespace tolvarine

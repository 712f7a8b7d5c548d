// Whole runs of the built program, copied with its placeholder folder into a
// scratch folder. The in-process tests of the simulator cover the details;
// these check what a supervising process sees: both streams, the exit code and
// the files on disk.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::CopyProgramInto;
using testing::DropSettingsLines;
using testing::MaskTimes;
using testing::ProcessResult;
using testing::ReadFileBytes;
using testing::RunProcess;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Runs the copied program to the end and through a failed phase, and compares both output streams,
// the exit code and the output files. The fixture writes zero-delay settings, an in folder holding
// kInputCif and an out folder, and runs with relative paths inside the scratch folder. Normalised
// masks times, drops settings lines, removes well-formed countdowns and cuts everything before the
// banner, so stdout can be compared with fixed text. The expected files are built from the
// placeholder folder beside the copy, and they are read before the run.
constexpr char kInputCif[] =
    "data_tolvarine_sample\n"
    "_chemical_name_common            'ethanol test crystal'\n"
    "_chemical_formula_sum            'C2 H6 O'\n"
    "_symmetry_space_group_name_H-M   'P 1 21/c 1'\n"
    "_cell_length_a                   5.3710(4)\n"
    "_cell_length_b                   6.8820(5)\n"
    "_cell_length_c                   7.7140(6)\n"
    "_cell_angle_alpha                90\n"
    "_cell_angle_beta                 102.45(1)\n"
    "_cell_angle_gamma                90\n"
    "loop_\n"
    "_atom_site_label\n"
    "_atom_site_fract_x\n"
    "_atom_site_fract_y\n"
    "_atom_site_fract_z\n"
    "O1 0.1210 0.2330 0.3450\n"
    "C1 0.2520 0.4110 0.3020\n"
    "C2 0.4380 0.3870 0.1960\n";

// All paths are relative. The test reads the results under scratch/out, so the run resolves them
// against the scratch folder that Run passes to RunProcess.
const std::vector<std::string> kArguments = {
    "NONE",          "MACELES",        "USER",
    "in/job7.cif",   "out/comparison_results.txt", "out/alerts.rtf",
    "out/labels.png", "out/heatmap.png", "out/descriptors.png",
    "out/result.cif"};

// The run's output from the banner on. Log lines that come before it (the
// settings lines and the input summary) are not this test's concern.
std::string FromBanner(const std::string& text) {
  // The search text contains the masked time, so it only matches after MaskTimes. Without a banner
  // the whole text is returned, and the comparison then shows all of it.
  size_t start = text.find("\n[--:--:--] [INFO] Tolvarine starting\n");
  return start == std::string::npos ? text : text.substr(start);
}

// Reads a run of decimal digits starting at *i and leaves *i after it. It returns false, with *i
// unchanged, when the first character is not a digit.
bool ReadNumber(const std::string& text, size_t* i, long long* number) {
  size_t start = *i;
  while (*i < text.size() && std::isdigit(static_cast<unsigned char>(text[*i]))) ++*i;
  if (*i == start) return false;
  *number = std::stoll(text.substr(start, *i - start));
  return true;
}

// Consumes what only if it matches at *i exactly. On a mismatch *i is not moved.
bool Expect(const std::string& text, size_t* i, std::string_view what) {
  if (text.compare(*i, what.size(), what) != 0) return false;
  *i += what.size();
  return true;
}

// Removes each well-formed countdown (every count from its start down to 1,
// then the blanking write), so the comparison does not depend on the random
// waits. A malformed countdown is left in place and fails the comparison.
std::string StripCountdowns(const std::string& text) {
  static const std::string kStart = "\r  (simulating phase ";
  static const std::string kClear = "\r" + std::string(60, ' ') + "\r";
  std::string kept;
  size_t from = 0;
  for (;;) {
    size_t start = text.find(kStart, from);
    if (start == std::string::npos) break;
    size_t i = start;
    long long phase = 0;
    long long expected_count = -1;
    bool well_formed = true;
    // Each step must show the same phase and a count exactly one less than the last, and no count
    // may be below 1. In that case "phase 4 — 2s" and then "phase 4 — 1s" leave expected_count at
    // 0. phase 0 and expected_count -1 mean no step has been read yet.
    while (i < text.size() && text.compare(i, kStart.size(), kStart) == 0) {
      i += kStart.size();
      long long this_phase = 0;
      long long count = 0;
      if (!ReadNumber(text, &i, &this_phase) || !Expect(text, &i, " \u2014 ") ||
          !ReadNumber(text, &i, &count) || !Expect(text, &i, "s remaining)  ") ||
          (phase != 0 && this_phase != phase) ||
          (expected_count >= 0 && count != expected_count) || count < 1) {
        well_formed = false;
        break;
      }
      phase = this_phase;
      expected_count = count - 1;
    }
    // The countdown must end at 1 and be followed by the blanking write. The && stops early, so a
    // malformed countdown never moves i over kClear.
    well_formed = well_formed && expected_count == 0 && Expect(text, &i, kClear);
    // A well-formed countdown is dropped from start to i. A malformed one is kept up to where
    // parsing stopped, and scanning goes on from there.
    kept.append(text, from, (well_formed ? start : i) - from);
    from = i;
  }
  kept.append(text, from, std::string::npos);
  return kept;
}

std::string Normalised(const ProcessResult& result) {
  // MaskTimes must run first, because FromBanner searches for the masked "[--:--:--]" banner.
  return FromBanner(StripCountdowns(DropSettingsLines(MaskTimes(result.out))));
}

// From the banner to the end of phase 3, the same in both runs.
constexpr char kBannerToPhase4[] =
    "\n"
    "[--:--:--] [INFO] Tolvarine starting\n"
    "[--:--:--] [INFO]   Atom filtering   : NONE\n"
    "[--:--:--] [INFO]   Energy calc.     : MACELES\n"
    "[--:--:--] [INFO]   Power user mode  : USER\n"
    "[--:--:--] [INFO]   Input            : in/job7.cif\n"
    "\n"
    "\n#STEP:1/6\n\n"
    "[--:--:--] [1/6] [1/6] Loading input file: in/job7.cif ...\n"
    "[--:--:--] [OK] [1/6] Input file loaded. Structure: CSD_CIF (CIF format)\n"
    "\n#STEP:2/6\n\n"
    "[--:--:--] [2/6] [2/6] Applying atom filtering: NONE ...\n"
    "[--:--:--] [OK] [2/6] Atom filtering complete.\n"
    "\n#STEP:3/6\n\n"
    "[--:--:--] [3/6] [3/6] Running energy calculation: MACELES ...\n"
    "[--:--:--] [OK] [3/6] Energy calculation complete.\n"
    "\n#STEP:4/6\n\n"
    "[--:--:--] [4/6] [4/6] Generating structure visualizations ...\n";

class ProgramRunTest : public ::testing::Test {
 protected:
  // Fields are built in declaration order (scratch, program, data), so scratch exists before its
  // path is used. data is the placeholder folder beside the program copy.
  ProgramRunTest() : program(CopyProgramInto(scratch.path())), data(scratch.File("data")) {
    WriteFileBytes(scratch.File("appsettings.json"), "{\"min_delay_sec\":0,\"max_delay_sec\":0}");
    std::filesystem::create_directory(scratch.File("in"));
    std::filesystem::create_directory(scratch.File("out"));
    WriteFileBytes(scratch.File("in/job7.cif"), kInputCif);
  }

  // The second argument list gives the scratch folder, which the relative paths in kArguments
  // depend on.
  ProcessResult Run() { return RunProcess(program, kArguments, {scratch.path()}); }

  std::string Placeholder(const std::string& name) { return ReadFileBytes(data + "/" + name); }

  static std::string Replaced(std::string text, const std::string& word,
                              const std::string& name) {
    // The search resumes after the inserted name, so a name that contains the word is not replaced
    // again. For example, "a input.cif b" with input.cif replaced by job7.cif gives "a job7.cif
    // b".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
      text = text.substr(0, at) + name + text.substr(at + word.size());
      at += name.size();
    }
    return text;
  }

  ScratchDir scratch;
  std::string program;
  std::string data;
};

TEST_F(ProgramRunTest, FinishedRun) {
  // Read before the run: the run must not change the placeholders.
  const std::string alerts = Replaced(Replaced(Placeholder("placeholder_alerts.rtf"), "input.cif",
                                               "job7.cif"),
                                      "output.cif", "result.cif");
  // The UTF-8 byte order mark. It is expected in front of the output CIF and the comparison text,
  // while the PNGs and the alerts file must match their placeholders byte for byte.
  const std::string kBom = "\xEF\xBB\xBF";
  const std::pair<const char*, std::string> kFiles[] = {
      {"out/labels.png", Placeholder("placeholder_labels.png")},
      {"out/heatmap.png", Placeholder("placeholder_heatmap.png")},
      {"out/descriptors.png", Placeholder("placeholder_descriptors.png")},
      {"out/result.cif", kBom + Placeholder("placeholder_output.cif")},
      {"out/comparison_results.txt", kBom + Placeholder("placeholder_comparison_results.txt")},
      {"out/alerts.rtf", alerts},
  };

  ProcessResult result = Run();

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  // The run ends with exit code 0, no stderr and every phase from 4 to 6 reported after the shared
  // banner text.
  EXPECT_EQ(Normalised(result),
            std::string(kBannerToPhase4) +
                "[--:--:--] [OK] [4/6] Visualizations written: labels.png, heatmap.png, "
                "descriptors.png\n"
                "\n#STEP:5/6\n\n"
                "[--:--:--] [5/6] [5/6] Writing output CIF: out/result.cif ...\n"
                "[--:--:--] [OK] [5/6] Output CIF written.\n"
                "\n#STEP:6/6\n\n"
                "[--:--:--] [6/6] [6/6] Writing comparison results and alerts ...\n"
                "[--:--:--] [OK] [6/6] Reports written: comparison_results.txt, alerts.rtf\n"
                "\n"
                "[--:--:--] [INFO] Analysis complete. Exit code: 0\n"
                "\n");
  for (const auto& [path, bytes] : kFiles) {
    EXPECT_EQ(ReadFileBytes(scratch.File(path)), bytes) << path;
  }
  // The placeholders hold what the alerts file needs.
  EXPECT_NE(alerts, Placeholder("placeholder_alerts.rtf"));
}

TEST_F(ProgramRunTest, MissingPlaceholderFailsThePhase) {
  // Removing only the heat map placeholder makes phase 4 fail partway through its writes.
  std::filesystem::remove(data + "/placeholder_heatmap.png");
  // A file already at the heat map's output path shows that a failed phase neither replaces nor
  // deletes it.
  WriteFileBytes(scratch.File("out/heatmap.png"), "old heat map");

  ProcessResult result = Run();

  // A failed phase ends the run with exit code 100, and stderr gets only a newline.
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.err, "\n");
  // The placeholder folder is the one beside the executable, whatever the
  // working directory.
  EXPECT_EQ(Normalised(result),
            std::string(kBannerToPhase4) +
                "[--:--:--] [ERROR] Phase [4/6] \"Generating structure visualizations\" failed: "
                "Placeholder image not found: " + data + "/placeholder_heatmap.png. Ensure the "
                "'data' folder is present next to the executable.\n"
                "\n"
                "[--:--:--] [INFO] Analysis aborted. Exit code: 100\n");
  // The labels image is still copied before the missing heat map stops the phase.
  EXPECT_EQ(ReadFileBytes(scratch.File("out/labels.png")), Placeholder("placeholder_labels.png"));
  EXPECT_EQ(ReadFileBytes(scratch.File("out/heatmap.png")), "old heat map");
  // Outputs from later in phase 4 and from phases 5 and 6 are never created after the failure.
  for (const char* path : {"out/descriptors.png", "out/result.cif", "out/comparison_results.txt",
                           "out/alerts.rtf"}) {
    EXPECT_FALSE(std::filesystem::exists(scratch.File(path))) << path;
  }
}

}  // namespace
}  // namespace tolvarine

// What a supervising process gets on the console streams when the run is
// handed hostile text (line ends, terminal sequences and bytes that are not
// UTF-8 in the arguments, the allowed words and the program's own folder), and
// when a stream refuses the program's writes. Run as a process.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/console_text_check.h"
#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/sample_cif.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ScratchDir;

const std::string kZeroDelay = R"({"min_delay_sec": 0, "max_delay_sec": 0})";
const std::string kFffd = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// A line that opens a fake step, a terminal title, a screen clear, bytes that
// are not UTF-8, a fake step behind a line separator and a right-to-left
// override, and how the program shows them.
const std::string kHostile =
    "\n#STEP:6/6\n\x1B]0;title\x07\x1B[2J\xFF\xC0\xE2\x80\xA8#STEP:6\xE2\x80\xAE";
const std::string kShown = "\\x0A#STEP:6/6\\x0A\\x1B]0;title\\x07\\x1B[2J" + kFffd + kFffd +
                           "\\u2028#STEP:6\\u202E";

// The lines as a reader that splits the Unicode way sees them: at line feeds,
// line separators (E2 80 A8) and paragraph separators (E2 80 A9).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(std::exchange(line, ""));
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 ||
               text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      lines.push_back(std::exchange(line, ""));
      i += 2;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Fill(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

std::vector<std::string> ValidArgs() {
  return {"NONE",       "MACELES",   "USER",      "in.cif",    "out/r.txt",
          "out/a.rtf", "out/1.png", "out/2.png", "out/3.png", "out/o.cif"};
}

struct ShownCase {
  std::string name;
  std::function<void(std::vector<std::string>& args)> change;  // of ValidArgs()
  std::string settings = kZeroDelay;  // empty: no settings file
  std::string program_folder = ".";   // inside the scratch folder
  std::vector<std::string> folders;   // made in the scratch folder
  std::function<void(const std::string& program_dir)> arrange = nullptr;  // before the run
  int exit_code = 0;
  int step_lines = 0;             // real "#STEP:" lines
  std::string err;                // the whole of standard error; "{dir}" the scratch folder
  std::vector<std::string> out = {};  // whole lines of standard output, time masked
};

TEST(ConsoleStreamsTest, OutsideTextCannotSteerTheConsole) {
  const std::string kFolder = "bin\n#STEP:6/6\n\x1B[2J\xFF";
  const std::string kFolderShown = "bin\\x0A#STEP:6/6\\x0A\\x1B[2J" + kFffd;
  const std::vector<ShownCase> kCases = {
      {"rejected mode word", [&](auto& a) { a[0] = "A" + kHostile; }, kZeroDelay, ".", {}, nullptr,
       2, 0,
       "[ERROR] Invalid atom_filtering value: 'A" + kShown +
           "'. Allowed: NONE, SYMMETRY, ADVANCED\n"},
      {"rejected against allowed words from the settings file",
       [&](auto& a) { a[1] = "E" + kHostile; },
       R"({"min_delay_sec": 0, "max_delay_sec": 0, "energy_calc_values": ["\u001b[2J\r", "\u0085"]})",
       ".", {}, nullptr, 2, 0,
       "[ERROR] Invalid energy_calculation value: 'E" + kShown +
           "'. Allowed: \\x1B[2J\\x0D, \\x85\n",
       {"[--:--:--] [INFO] Energy calculation options: \\x1B[2J\\x0D, \\x85"}},
      {"allowed mode word from the settings file, whole run",
       [&](auto& a) { a[0] = "w\n#STEP:6/6\n\x1B[2J\xC2\x85"; },
       R"({"min_delay_sec": 0, "max_delay_sec": 0,
           "atom_filtering_values": ["NONE", "W\n#STEP:6/6\n\u001b[2J\u0085"]})",
       ".", {}, nullptr, 0, 6, "",
       {"[--:--:--] [INFO] Atom filtering options: NONE, W\\x0A#STEP:6/6\\x0A\\x1B[2J\\x85",
        "[--:--:--] [INFO]   Atom filtering   : w\\x0A#STEP:6/6\\x0A\\x1B[2J\\x85",
        "[--:--:--] [2/6] [2/6] Applying atom filtering: w\\x0A#STEP:6/6\\x0A\\x1B[2J\\x85 ..."}},
      {"input not found", [&](auto& a) { a[3] = "gone" + kHostile; }, kZeroDelay, ".", {},
       nullptr, 3, 0, "[ERROR] Input CIF file not found: 'gone" + kShown + "'\n"},
      {"input found, whole run", [&](auto& a) { a[3] = "in" + kHostile + ".cif"; }, kZeroDelay,
       ".", {"in\n#STEP:6"},
       [&](const std::string& dir) {
         testing::WriteFileBytes(dir + "/in" + kHostile + ".cif", testing::kSampleCif);
       },
       0, 6, "",
       {"[--:--:--] [INFO]   Input            : in" + kShown + ".cif",
        "[--:--:--] [1/6] [1/6] Loading input file: in" + kShown + ".cif ..."}},
      {"output directory missing", [&](auto& a) { a[4] = "gone" + kHostile + "/r.txt"; },
       kZeroDelay, ".", {}, nullptr, 5, 0,
       "[ERROR] Output directory does not exist: '{dir}/gone" + kShown + "' (for file 'gone" +
           kShown + "/r.txt')\n"},
      {"output names, whole run",
       [&](auto& a) {
         a[4] = "out/r" + kHostile + ".txt";
         a[9] = "out/\x1B[2J\xFF.cif";
       },
       kZeroDelay, ".", {"out/r\n#STEP:6"}, nullptr, 0, 6, "",
       {"[--:--:--] [5/6] [5/6] Writing output CIF: out/\\x1B[2J" + kFffd + ".cif ...",
        "[--:--:--] [OK] [6/6] Reports written: 6\\x0A\\x1B]0;title\\x07\\x1B[2J" + kFffd +
            kFffd + "\\u2028#STEP:6\\u202E.txt, a.rtf"}},
      {"program folder in the settings path", [](auto& a) { a[0] = "BAD"; }, "", kFolder,
       {"bin\n#STEP:6"}, nullptr, 2, 0,
       "[ERROR] Invalid atom_filtering value: 'BAD'. Allowed: NONE, SYMMETRY, ADVANCED\n",
       {"[--:--:--] [INFO] appsettings.json not found \xE2\x80\x94 creating with defaults at: "
        "{dir}/" + kFolderShown + "/appsettings.json"}},
      {"program folder in a phase failure", nullptr, kZeroDelay, kFolder, {"bin\n#STEP:6"},
       [](const std::string& program_dir) {
         fs::remove(program_dir + "/data/placeholder_labels.png");
       },
       100, 4, "\n",
       {"[--:--:--] [ERROR] Phase [4/6] \"Generating structure visualizations\" failed: "
        "Placeholder image not found: {dir}/" + kFolderShown + "/data/placeholder_labels.png. "
        "Ensure the 'data' folder is present next to the executable."}},
  };
  for (const ShownCase& c : kCases) {
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    for (const std::string& folder : c.folders) fs::create_directories(dir + "/" + folder);
    fs::create_directories(dir + "/out");
    const std::string program_dir = dir + "/" + c.program_folder;
    fs::create_directories(program_dir);
    std::string program = testing::CopyProgramInto(program_dir);
    if (!c.settings.empty()) testing::WriteFileBytes(program_dir + "/appsettings.json", c.settings);
    if (c.arrange) c.arrange(program_dir);
    std::vector<std::string> args = ValidArgs();
    if (c.change) c.change(args);
    testing::WriteFileBytes(dir + "/in.cif", testing::kSampleCif);
    ProcessOptions options;
    options.working_directory = dir;

    ProcessResult result = testing::RunProcess(program, args, options);

    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.out << result.err;
    EXPECT_EQ(result.err, Fill(c.err, dir)) << c.name;
    for (const std::string* stream : {&result.out, &result.err}) {
      EXPECT_TRUE(testing::IsValidUtf8(*stream)) << c.name << "\n" << *stream;
      // No CR either: with no delay there is no countdown.
      EXPECT_EQ(testing::FindControl(*stream, "\t\n"), std::string::npos)
          << c.name << "\n" << *stream;
    }
    // Only the real step lines start a line with "#", in their order.
    std::vector<std::string> steps;
    std::vector<std::string> out_lines = Lines(testing::MaskTimes(result.out));
    for (const std::string& line : out_lines) {
      if (!line.empty() && line[0] == '#') steps.push_back(line);
    }
    ASSERT_EQ(steps.size(), static_cast<size_t>(c.step_lines)) << c.name << "\n" << result.out;
    for (size_t k = 0; k < steps.size(); ++k) {
      EXPECT_EQ(steps[k], "#STEP:" + std::to_string(k + 1) + "/6") << c.name;
    }
    for (const std::string& line : c.out) {
      EXPECT_NE(std::find(out_lines.begin(), out_lines.end(), Fill(line, dir)), out_lines.end())
          << c.name << ": no line\n" << Fill(line, dir) << "\nin\n" << result.out;
    }
    // Files are opened by the arguments' own bytes.
    if (c.exit_code == 0) {
      for (size_t k = 4; k < args.size(); ++k) {
        EXPECT_TRUE(fs::is_regular_file(dir + "/" + args[k])) << c.name << ": " << args[k];
      }
    }
  }
}

// Runs a copy of the program in the scratch folder through the shell line
// `shell`, in which "$0" is the program and "$@" its arguments, so that the
// line can hand it odd standard streams. The folder holds the input, an empty
// "out" folder, the file "ro.txt" and, when asked, a settings file.
ProcessResult RunThroughShell(const ScratchDir& scratch, const std::string& shell,
                              const std::vector<std::string>& args, bool settings_file = true) {
  const std::string& dir = scratch.path();
  std::string program = testing::CopyProgramInto(dir);
  if (settings_file) testing::WriteFileBytes(dir + "/appsettings.json", kZeroDelay);
  testing::WriteFileBytes(dir + "/in.cif", testing::kSampleCif);
  testing::WriteFileBytes(dir + "/ro.txt", "old");
  fs::create_directory(dir + "/out");
  std::vector<std::string> shell_args = {"-c", shell, program};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  ProcessOptions options;
  options.working_directory = dir;
  return testing::RunProcess("/bin/sh", shell_args, options);
}

const std::vector<std::string> kBadWord = {"BAD", "MACELES", "USER", "in.cif", "o",
                                           "o",   "o",       "o",    "o",      "o"};

// A standard stream that refuses writes fails the run: one "[ERROR] " line on
// standard error where that can be written, status 70, and no phase run.
TEST(ConsoleStreamsTest, RefusedWritesEndTheRun) {
  struct Case {
    std::string name;
    std::string shell;
    bool settings_file;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string kFull = "[ERROR] Could not write to standard output: No space left on device\n";
  const std::vector<Case> kCases = {
      {"standard output on a full device", R"(exec "$0" "$@" >/dev/full)", true, ValidArgs(),
       kFull},
      {"standard output on a full device, settings file missing",
       R"(exec "$0" "$@" >/dev/full)", false, ValidArgs(), kFull},
      {"standard output opened read-only", R"(exec "$0" "$@" 1<ro.txt)", true, ValidArgs(),
       "[ERROR] Could not write to standard output: Bad file descriptor\n"},
      {"standard error on a full device", R"(exec "$0" "$@" 2>/dev/full)", true, kBadWord, ""},
  };
  for (const Case& c : kCases) {
    ScratchDir scratch;
    ProcessResult result = RunThroughShell(scratch, c.shell, c.args, c.settings_file);
    EXPECT_EQ(result.exit_code, 70) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(testing::DropSettingsLines(result.out), "") << c.name;
    EXPECT_TRUE(fs::is_empty(scratch.File("out"))) << c.name;
    EXPECT_EQ(testing::ReadFileBytes(scratch.File("ro.txt")), "old") << c.name;
  }
}

// A stream the process was started without, where not even /dev/null can take
// its place (no descriptor is left for it), takes writes without effect.
TEST(ConsoleStreamsTest, MissingStreamWithoutStandInTakesWritesWithoutEffect) {
#ifdef TOLVARINE_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own before main";
#endif
  ScratchDir scratch;
  ProcessResult result =
      RunThroughShell(scratch, R"(exec <&- >&-; ulimit -n 1; exec "$0" "$@")", kBadWord);
  // Every later open fails too: the settings file gives a warning that nobody
  // sees, and the built-in words reject the first argument.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err,
            "[ERROR] Invalid atom_filtering value: 'BAD'. Allowed: NONE, SYMMETRY, ADVANCED\n");
}

}  // namespace
}  // namespace tolvarine

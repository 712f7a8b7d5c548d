// Hostile surroundings, run as a process with a time limit where the old
// fault was a hang: each case checks the failure line, the exit code and what
// stays on disk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ScratchDir;

constexpr char kInput[] =
    "data_fault\n"
    "_chemical_formula_sum 'Fe S2'\n"
    "_cell_length_a 5.42\n"
    "_cell_length_b 5.42\n"
    "_cell_length_c 5.42\n"
    "_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\n";

constexpr char kZeroDelays[] = R"({"min_delay_sec": 0, "max_delay_sec": 0})";

// Output names in argument order; "{dir}" is the scratch folder.
const std::vector<std::string> kOutputs = {"results.txt", "alerts.rtf", "labels.png",
                                           "heatmap.png", "descriptors.png", "out.cif"};

struct FaultCase {
  std::string name;
  std::function<void(const std::string& dir)> arrange;
  std::vector<std::string> outputs;  // replaces kOutputs where not empty
  int exit_code;
  std::string failure_line;          // the "[ERROR]" log line, time masked, or empty
  std::vector<std::string> written;  // outputs that must exist afterwards
};

std::string Fill(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

TEST(FaultCasesTest, FailuresLeaveWhatTheFinishedStepsWrote) {
  const std::string kFailed = "[--:--:--] [ERROR] Phase ";
  const std::string kEnsure = ". Ensure the 'data' folder is present next to the executable.";
  const std::vector<FaultCase> kCases = {
      {"data folder missing",
       [](const std::string& dir) { fs::remove_all(dir + "/data"); },
       {}, 100,
       kFailed + "[4/6] \"Generating structure visualizations\" failed: Placeholder image not "
                 "found: {dir}/data/placeholder_labels.png" + kEnsure,
       {}},
      {"a directory in place of a placeholder",
       [](const std::string& dir) {
         fs::remove(dir + "/data/placeholder_heatmap.png");
         fs::create_directory(dir + "/data/placeholder_heatmap.png");
       },
       {}, 100,
       kFailed + "[4/6] \"Generating structure visualizations\" failed: Placeholder image not "
                 "found: {dir}/data/placeholder_heatmap.png" + kEnsure,
       {"labels.png"}},
      {"output CIF on a full device", nullptr,
       {"results.txt", "alerts.rtf", "labels.png", "heatmap.png", "descriptors.png", "/dev/full"},
       100,
       kFailed + "[5/6] \"Writing output CIF\" failed: Could not write '/dev/full': No space "
                 "left on device",
       {"labels.png", "heatmap.png", "descriptors.png"}},
      // As root, permissions do not stop a write; /proc refuses new files.
      {"alerts in a directory that cannot be written", nullptr,
       {"results.txt", "/proc/alerts.rtf", "labels.png", "heatmap.png", "descriptors.png",
        "out.cif"},
       100,
       kFailed + "[6/6] \"Writing comparison results and alerts\" failed: Could not create "
                 "'/proc/alerts.rtf': No such file or directory",
       {"labels.png", "heatmap.png", "descriptors.png", "out.cif", "results.txt"}},
  };
  for (const FaultCase& c : kCases) {
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    std::string program = testing::CopyProgramInto(dir);
    testing::WriteFileBytes(dir + "/appsettings.json", kZeroDelays);
    testing::WriteFileBytes(dir + "/in.cif", kInput);
    if (c.arrange) c.arrange(dir);

    std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
    for (const std::string& output : c.outputs.empty() ? kOutputs : c.outputs) {
      args.push_back(output);
    }
    ProcessOptions options;
    options.working_directory = dir;
    ProcessResult result = testing::RunProcess(program, args, options);

    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.out;
    EXPECT_EQ(result.err, c.exit_code == 100 ? "\n" : "") << c.name;
    std::string out = testing::MaskTimes(result.out);
    if (!c.failure_line.empty()) {
      EXPECT_NE(out.find("\n" + Fill(c.failure_line, dir) + "\n\n[--:--:--] [INFO] Analysis "
                         "aborted. Exit code: 100\n"),
                std::string::npos)
          << c.name << "\n" << out;
    }
    for (const std::string& name : kOutputs) {
      bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      EXPECT_EQ(fs::exists(dir + "/" + name), expected) << c.name << ": " << name;
    }
  }
}

TEST(FaultCasesTest, InputOneByteOverTheLimit) {
  ScratchDir scratch;
  std::string program = testing::CopyProgramInto(scratch.path());
  testing::WriteFileBytes(scratch.File("appsettings.json"), "{}");
  // A valid start, padded with comment lines to one byte over 10 MiB.
  std::string input = kInput;
  while (input.size() < 10485761) input += "# padding padding padding padding padding\n";
  input.resize(10485761);
  testing::WriteFileBytes(scratch.File("big.cif"), input);
  std::vector<std::string> args = {"NONE", "MACELES", "USER", "big.cif"};
  args.insert(args.end(), kOutputs.begin(), kOutputs.end());
  ProcessOptions options;
  options.working_directory = scratch.path();
  ProcessResult result = testing::RunProcess(program, args, options);
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.err,
            "[ERROR] Input CIF file is not valid CIF format: 'big.cif' Error: File exceeds the "
            "limit of 10 MB.\n");
  for (const std::string& name : kOutputs) EXPECT_FALSE(fs::exists(scratch.File(name))) << name;
}

// Under `ulimit -f` a write past the limit fails the step like any failed
// write, and the file it was to replace keeps its old bytes.
TEST(FaultCasesTest, FileSizeLimitFailsTheWriteAndKeepsTheOldOutputs) {
  ScratchDir scratch;
  const std::string& dir = scratch.path();
  std::string program = testing::CopyProgramInto(dir);
  testing::WriteFileBytes(dir + "/appsettings.json", kZeroDelays);
  testing::WriteFileBytes(dir + "/in.cif", kInput);
  for (const std::string& name : kOutputs) testing::WriteFileBytes(dir + "/" + name, "old bytes");
  std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
  args.insert(args.end(), kOutputs.begin(), kOutputs.end());
  ProcessOptions options;
  options.working_directory = dir;
  options.timeout_ms = 20000;
  // The labels image (359 bytes) fits; the heatmap (3923 bytes) does not.
  options.file_size_limit = 1000;
  ProcessResult result = testing::RunProcess(program, args, options);

  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.err, "\n");
  EXPECT_NE(testing::MaskTimes(result.out)
                .find("\n[--:--:--] [ERROR] Phase [4/6] \"Generating structure visualizations\" "
                      "failed: Could not write 'heatmap.png': File too large\n\n[--:--:--] [INFO] "
                      "Analysis aborted. Exit code: 100\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(testing::ReadFileBytes(dir + "/labels.png"),
            testing::ReadFileBytes(dir + "/data/placeholder_labels.png"));
  for (const std::string& name : kOutputs) {
    if (name != "labels.png") {
      EXPECT_EQ(testing::ReadFileBytes(dir + "/" + name), "old bytes") << name;
    }
  }
  for (const std::string& name : testing::FolderNames(dir)) {
    EXPECT_FALSE(name.starts_with(".tolvarine-")) << name;
  }
}

// The program installed in "app" of a scratch folder with `settings`, and a
// working folder "work" beside it that holds the input.
struct AppAndWork {
  AppAndWork(const ScratchDir& scratch, const std::string& settings)
      : app(fs::canonical(scratch.path()).string() + "/app"), work(scratch.File("work")) {
    fs::create_directory(app);
    fs::create_directory(work);
    program = testing::CopyProgramInto(app);
    testing::WriteFileBytes(app + "/appsettings.json", settings);
    testing::WriteFileBytes(work + "/in.cif", kInput);
  }
  std::string app;
  std::string work;
  std::string program;
};

// An output path that names a file the program is installed with, by any
// name: the file stays as it was, for this run and every later one. An image
// copied onto its own placeholder already holds its bytes; any other output
// there fails its phase.
TEST(FaultCasesTest, InstalledFilesAreNeverReplaced) {
  struct InstalledCase {
    std::string name;
    size_t output;       // index into kOutputs
    std::string path;    // that output's path, from the working folder
    std::function<void(const std::string& work)> arrange;
    std::string guarded;  // the installed file, relative to the program's folder
    // The phase's failure line, "{dir}" for the program's folder; empty for
    // a run that succeeds.
    std::string failure;
    std::function<void(const std::string& app)> arrange_app = nullptr;
  };
  const std::string kPhase = "[--:--:--] [ERROR] Phase ";
  const std::vector<InstalledCase> kCases = {
      {"the heatmap by another spelling of its placeholder", 3,
       "../app/./data/placeholder_heatmap.png", nullptr, "data/placeholder_heatmap.png", ""},
      {"the heatmap through a symbolic link to its placeholder", 3, "link.png",
       [](const std::string& work) {
         fs::create_symlink("../app/data/placeholder_heatmap.png", work + "/link.png");
       },
       "data/placeholder_heatmap.png", ""},
      {"the heatmap through a hard link to its placeholder", 3, "hard.png",
       [](const std::string& work) {
         fs::create_hard_link(work + "/../app/data/placeholder_heatmap.png", work + "/hard.png");
       },
       "data/placeholder_heatmap.png", ""},
      {"the labels onto another image's placeholder", 2, "../app/data/placeholder_heatmap.png",
       nullptr, "data/placeholder_heatmap.png",
       kPhase + "[4/6] \"Generating structure visualizations\" failed: Could not write "
                "'../app/data/placeholder_heatmap.png': It is the program's own file "
                "'{dir}/data/placeholder_heatmap.png'"},
      {"the output CIF through a link to its placeholder", 5, "cif-link.cif",
       [](const std::string& work) {
         fs::create_symlink("../app/data/placeholder_output.cif", work + "/cif-link.cif");
       },
       "data/placeholder_output.cif",
       kPhase + "[5/6] \"Writing output CIF\" failed: Could not write 'cif-link.cif': It is "
                "the program's own file '{dir}/data/placeholder_output.cif'"},
      {"the alerts onto their placeholder", 1, "../app/data/placeholder_alerts.rtf", nullptr,
       "data/placeholder_alerts.rtf",
       kPhase + "[6/6] \"Writing comparison results and alerts\" failed: Could not write "
                "'../app/data/placeholder_alerts.rtf': It is the program's own file "
                "'{dir}/data/placeholder_alerts.rtf'"},
      {"the output CIF through a hard link to the program", 5, "program.cif",
       [](const std::string& work) {
         fs::create_hard_link(work + "/../app/Tolvarine", work + "/program.cif");
       },
       "Tolvarine",
       kPhase + "[5/6] \"Writing output CIF\" failed: Could not write 'program.cif': It is "
                "the program's own file '{dir}/Tolvarine'"},
      // Protected by name as well: a missing placeholder made by an output
      // would be every later run's template.
      {"the output CIF onto a missing placeholder", 5, "../app/data/placeholder_alerts.rtf",
       nullptr, "data/placeholder_alerts.rtf",
       kPhase + "[5/6] \"Writing output CIF\" failed: Could not write "
                "'../app/data/placeholder_alerts.rtf': It is the program's own file "
                "'{dir}/data/placeholder_alerts.rtf'",
       [](const std::string& app) { fs::remove(app + "/data/placeholder_alerts.rtf"); }},
      {"the output CIF through a link to a missing placeholder", 5, "dangling.cif",
       [](const std::string& work) {
         fs::create_symlink("../app/data/placeholder_alerts.rtf", work + "/dangling.cif");
       },
       "data/placeholder_alerts.rtf",
       kPhase + "[5/6] \"Writing output CIF\" failed: Could not write 'dangling.cif': It is "
                "the program's own file '{dir}/data/placeholder_alerts.rtf'",
       [](const std::string& app) { fs::remove(app + "/data/placeholder_alerts.rtf"); }},
      {"the comparison results onto the settings file", 0, "../app/appsettings.json", nullptr,
       "appsettings.json",
       kPhase + "[6/6] \"Writing comparison results and alerts\" failed: Could not write "
                "'../app/appsettings.json': It is the program's own file "
                "'{dir}/appsettings.json'"},
  };
  for (const InstalledCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const AppAndWork folders(scratch, kZeroDelays);
    const std::string& app = folders.app;
    const std::string& work = folders.work;
    const std::string& program = folders.program;
    const std::string guarded = app + "/" + c.guarded;
    if (c.arrange) c.arrange(work);
    if (c.arrange_app) c.arrange_app(app);
    // A file that is missing stays missing.
    const bool present = fs::exists(guarded);
    const std::string before = present ? testing::ReadFileBytes(guarded) : "";
    ASSERT_TRUE(!present || !before.empty());
    std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
    args.insert(args.end(), kOutputs.begin(), kOutputs.end());
    args[4 + c.output] = c.path;
    ProcessOptions options;
    options.working_directory = work;
    options.timeout_ms = 20000;
    for (int run = 0; run < 2; ++run) {
      ProcessResult result = testing::RunProcess(program, args, options);
      EXPECT_EQ(result.exit_code, c.failure.empty() ? 0 : 100) << result.out;
      if (!c.failure.empty()) {
        EXPECT_NE(("\n" + testing::MaskTimes(result.out)).find("\n" + Fill(c.failure, app) + "\n"),
                  std::string::npos)
            << result.out;
      }
      if (present) {
        EXPECT_TRUE(testing::ReadFileBytes(guarded) == before) << "run " << run;
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(guarded))) << "run " << run;
      }
    }
  }
}

// Standard output redirected to a log file, and an output path that leads
// to it, by a descriptor's name or by the log's own name: the output's bytes
// join the log where it stands, and every console line before and after
// stays in the same file.
TEST(FaultCasesTest, OutputToTheProcessOwnStandardOutputJoinsTheLog) {
  for (const std::string output : {"/dev/stdout", "log.txt"}) {
    SCOPED_TRACE(output);
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    std::string program = testing::CopyProgramInto(dir);
    testing::WriteFileBytes(dir + "/appsettings.json", kZeroDelays);
    testing::WriteFileBytes(dir + "/in.cif", kInput);
    const std::string log = dir + "/log.txt";
    testing::WriteFileBytes(log, "");
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
    args.insert(args.end(), kOutputs.begin(), kOutputs.end());
    args.back() = output;
    ProcessOptions options;
    options.working_directory = dir;
    options.timeout_ms = 20000;
    options.stdout_mode = testing::StdoutMode::kFile;
    options.stdout_file = log;
    ProcessResult result = testing::RunProcess(program, args, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;

    std::string cif = testing::ReadFileBytes(dir + "/data/placeholder_output.cif");
    if (cif.starts_with("\xEF\xBB\xBF")) cif.erase(0, 3);
    const std::string transcript = testing::MaskTimes(testing::ReadFileBytes(log));
    const std::string header = "[--:--:--] [5/6] [5/6] Writing output CIF: " + output + " ...\n";
    const size_t at = transcript.find(header);
    ASSERT_NE(at, std::string::npos) << transcript;
    EXPECT_EQ(transcript.substr(at + header.size(), 3 + cif.size()), "\xEF\xBB\xBF" + cif);
    EXPECT_TRUE(transcript.starts_with("[--:--:--] [INFO] ")) << transcript;
    EXPECT_TRUE(transcript.ends_with("[--:--:--] [INFO] Analysis complete. Exit code: 0\n\n"))
        << transcript;
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

// A descriptor the caller leaks to the program beside its standard streams
// (a file made with mkstemp and passed by name, a shell's `exec 3>file`) is
// the caller's: an output that is its file, by name or as /dev/fd/N, ends
// whole, never mixed with the old bytes nor appended to them.
TEST(FaultCasesTest, OutputOpenInAnInheritedDescriptorEndsWhole) {
  struct Case {
    std::string name;
    size_t output;  // index into kOutputs
    int flags;      // how the caller holds the file open
    bool by_descriptor;
  };
  const Case kCases[] = {
      {"the output CIF held read-write, by name", 5, O_RDWR, false},
      {"the output CIF held read-write, as /dev/fd/N", 5, O_RDWR, true},
      {"the results held for appending, by name", 0, O_WRONLY | O_APPEND, false},
      {"the results held for appending, as /dev/fd/N", 0, O_WRONLY | O_APPEND, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string& dir = scratch.path();
    std::string program = testing::CopyProgramInto(dir);
    testing::WriteFileBytes(dir + "/appsettings.json", kZeroDelays);
    testing::WriteFileBytes(dir + "/in.cif", kInput);
    const std::string file = dir + "/" + kOutputs[c.output];
    testing::WriteFileBytes(file, std::string(5000, 'X'));
    // Left open across the start of the program, as a leaked descriptor is.
    const int fd = ::open(file.c_str(), c.flags);
    ASSERT_GE(fd, 3);
    std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
    args.insert(args.end(), kOutputs.begin(), kOutputs.end());
    if (c.by_descriptor) args[4 + c.output] = "/dev/fd/" + std::to_string(fd);
    ProcessOptions options;
    options.working_directory = dir;
    options.timeout_ms = 20000;
    ProcessResult result = testing::RunProcess(program, args, options);
    ::close(fd);
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const std::string placeholder = c.output == 5 ? "placeholder_output.cif"
                                                  : "placeholder_comparison_results.txt";
    std::string text = testing::ReadFileBytes(dir + "/data/" + placeholder);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    EXPECT_EQ(testing::ReadFileBytes(file), "\xEF\xBB\xBF" + text);
  }
}

// A program renamed over this one while it runs (an upgrade) is the
// program's own file as well: an output naming it fails and leaves it.
TEST(FaultCasesTest, ProgramUpgradedDuringARunIsNotWrittenOver) {
  using Clock = std::chrono::steady_clock;
  ScratchDir scratch;
  const AppAndWork folders(scratch, R"({"min_delay_sec": 1, "max_delay_sec": 1})");
  const std::string& app = folders.app;
  const std::string& program = folders.program;
  std::vector<std::string> args = {"NONE", "MACELES", "USER", "in.cif"};
  args.insert(args.end(), kOutputs.begin(), kOutputs.end());
  args[4 + 2] = "../app/Tolvarine";  // the labels image, written in phase 4
  ProcessOptions options;
  options.working_directory = folders.work;
  options.timeout_ms = 30000;
  testing::ChildProcess child(program, args, options);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (child.out.find("#STEP:1/6") == std::string::npos) {
    ASSERT_LT(Clock::now(), deadline) << child.out << child.err;
    ASSERT_TRUE(child.ReadSome(200)) << child.out << child.err;
  }
  const std::string upgrade = "#!/bin/sh\necho the next version\n";
  testing::WriteFileBytes(app + "/Tolvarine.new", upgrade);
  fs::rename(app + "/Tolvarine.new", app + "/Tolvarine");
  ProcessResult result = child.Finish();
  EXPECT_EQ(result.exit_code, 100) << result.out;
  EXPECT_NE(testing::MaskTimes(result.out)
                .find("[--:--:--] [ERROR] Phase [4/6] \"Generating structure visualizations\" "
                      "failed: Could not write '../app/Tolvarine': It is the program's own "
                      "file '" + app + "/Tolvarine'\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(testing::ReadFileBytes(app + "/Tolvarine"), upgrade);
}

// A directory in the settings file's place is no failure: the run warns and
// goes on with the built-in settings. A run with every argument shows them in
// force: it takes MACE_OFF_24_L, a word of the built-in list alone, and its
// first phase counts down from 1 to 5 seconds. It is stopped there, because
// waiting out five such phases (up to 25 s) would show nothing that the runs
// with a settings file of zero delays do not.
TEST(FaultCasesTest, SettingsDirectoryGivesWarningAndBuiltInSettings) {
  using Clock = std::chrono::steady_clock;
  ScratchDir scratch;
  const std::string& dir = scratch.path();
  std::string program = testing::CopyProgramInto(dir);
  const std::string path = scratch.File("appsettings.json");
  fs::create_directory(path);
  testing::WriteFileBytes(dir + "/in.cif", kInput);
  const std::string warning =
      "[--:--:--] [INFO] appsettings.json not found \xE2\x80\x94 creating with defaults at: " +
      path + "\n[--:--:--] [WARN] Could not write appsettings.json: Could not create '" + path +
      "': Is a directory\n";

  ProcessResult usage = testing::RunProcess(program, {});
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_EQ(testing::MaskTimes(usage.out), warning);

  std::vector<std::string> args = {"NONE", "MACE_OFF_24_L", "USER", "in.cif"};
  args.insert(args.end(), kOutputs.begin(), kOutputs.end());
  ProcessOptions options;
  options.working_directory = dir;
  testing::ChildProcess child(program, args, options);
  const std::string countdown = "\r  (simulating phase 1 \xE2\x80\x94 ";
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  size_t at = std::string::npos;
  while ((at = child.out.find(countdown)) == std::string::npos ||
         child.out.find("s remaining)", at) == std::string::npos) {
    ASSERT_LT(Clock::now(), deadline) << "no countdown of phase 1\n" << child.out << child.err;
    ASSERT_TRUE(child.ReadSome(200)) << "ended before the countdown of phase 1\n"
                                     << child.out << child.err;
  }
  const std::string out = testing::MaskTimes(child.out);
  EXPECT_TRUE(out.starts_with(warning)) << out;
  EXPECT_NE(out.find("\n#STEP:1/6\n"), std::string::npos) << out;
  EXPECT_EQ(child.err, "");
  const size_t digits = at + countdown.size();
  const std::string seconds =
      child.out.substr(digits, child.out.find("s remaining)", digits) - digits);
  EXPECT_TRUE(seconds.size() == 1 && seconds[0] >= '1' && seconds[0] <= '5')
      << "first countdown from '" << seconds << "' s";
  EXPECT_TRUE(fs::is_directory(path));
}

enum class Role { kSettings, kTextPlaceholder, kImagePlaceholder, kInputFile, kOutputFile };

enum class Kind {
  kFifo,           // no process at the other end
  kFifoOtherEnd,   // held open at both ends by the test, with bytes in it
  kDevNull,        // a link to /dev/null
  kDevZero,        // a link to /dev/zero
};

std::string RolePath(Role role) {
  switch (role) {
    case Role::kSettings: return "appsettings.json";
    case Role::kTextPlaceholder: return "data/placeholder_output.cif";
    case Role::kImagePlaceholder: return "data/placeholder_labels.png";
    case Role::kInputFile: return "in.cif";
    case Role::kOutputFile: return "out.cif";  // the last of kOutputs
  }
  return "";
}

std::string Reason(Kind kind) {
  bool fifo = kind == Kind::kFifo || kind == Kind::kFifoOtherEnd;
  return fifo ? "Is a FIFO, not a regular file" : "Is a character device, not a regular file";
}

// What the run must print: `line` is a whole line of standard output (time
// masked) or, for the input, all of standard error.
struct Expected {
  int exit_code;
  std::string line;
};

Expected ExpectedFor(Role role, Kind kind, const std::string& dir) {
  const std::string phase = "[--:--:--] [ERROR] Phase ";
  switch (role) {
    case Role::kSettings:
      return {1, "[--:--:--] [WARN] Failed to parse appsettings.json (Could not open '" + dir +
                     "/appsettings.json': " + Reason(kind) + "). Using defaults."};
    case Role::kTextPlaceholder:
      return {100, phase + "[5/6] \"Writing output CIF\" failed: Could not open '" + dir +
                       "/data/placeholder_output.cif': " + Reason(kind)};
    case Role::kImagePlaceholder:
      return {100, phase + "[4/6] \"Generating structure visualizations\" failed: Could not "
                           "open '" + dir + "/data/placeholder_labels.png': " + Reason(kind)};
    case Role::kInputFile:
      // Its length, 0 for a FIFO or a device, is judged before it is opened.
      return {4, "[ERROR] Input CIF file is not valid CIF format: 'in.cif' Error: File is "
                 "empty.\n"};
    case Role::kOutputFile:
      if (kind == Kind::kFifo) {
        return {100, phase + "[5/6] \"Writing output CIF\" failed: Could not write 'out.cif': "
                             "No process is reading this FIFO"};
      }
      return {0, "[--:--:--] [INFO] Analysis complete. Exit code: 0"};
  }
  return {};
}

// FIFOs and devices in every place where the program reads or writes a file:
// nothing is waited on, nothing is read that is not a regular file, and an
// output is written in place.
TEST(FaultCasesTest, SpecialFilesAreNeverWaitedOnInAnyRole) {
  const Role kRoles[] = {Role::kSettings, Role::kTextPlaceholder, Role::kImagePlaceholder,
                         Role::kInputFile, Role::kOutputFile};
  const Kind kKinds[] = {Kind::kFifo, Kind::kFifoOtherEnd, Kind::kDevNull, Kind::kDevZero};
  for (Role role : kRoles) {
    for (Kind kind : kKinds) {
      const std::string path_name = RolePath(role);
      SCOPED_TRACE(path_name + ", kind " + std::to_string(static_cast<int>(kind)));
      ScratchDir scratch;
      const std::string dir = fs::canonical(scratch.path()).string();
      std::string program = testing::CopyProgramInto(dir);
      testing::WriteFileBytes(dir + "/appsettings.json", kZeroDelays);
      testing::WriteFileBytes(dir + "/in.cif", kInput);
      const std::string placeholder = testing::ReadFileBytes(dir + "/data/placeholder_output.cif");

      const std::string path = dir + "/" + path_name;
      fs::remove(path);
      int other_end = -1;
      if (kind == Kind::kFifo || kind == Kind::kFifoOtherEnd) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      } else {
        fs::create_symlink(kind == Kind::kDevNull ? "/dev/null" : "/dev/zero", path);
      }
      if (kind == Kind::kFifoOtherEnd) {
        // Both ends: a reader for an output, a writer that never finishes
        // for a file that is read.
        other_end = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(other_end, 0);
        if (role != Role::kOutputFile) {
          ASSERT_EQ(::write(other_end, "{}\n", 3), 3);
        }
      }

      std::vector<std::string> args;
      if (role != Role::kSettings) {  // with the built-in delays a run would take seconds
        args = {"NONE", "MACELES", "USER", "in.cif"};
        args.insert(args.end(), kOutputs.begin(), kOutputs.end());
      }
      ProcessOptions options;
      options.working_directory = dir;
      options.timeout_ms = 20000;
      ProcessResult result = testing::RunProcess(program, args, options);

      Expected expected = ExpectedFor(role, kind, dir);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_code, expected.exit_code) << result.out;
      if (role == Role::kInputFile) {
        EXPECT_EQ(result.err, expected.line);
      } else {
        std::string out = "\n" + testing::MaskTimes(result.out);
        EXPECT_NE(out.find("\n" + expected.line + "\n"), std::string::npos) << out;
      }
      if (role == Role::kOutputFile && kind == Kind::kFifoOtherEnd) {
        char buffer[8192];
        ssize_t n = ::read(other_end, buffer, sizeof buffer);
        std::string text = placeholder.starts_with("\xEF\xBB\xBF") ? placeholder.substr(3)
                                                                   : placeholder;
        EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "\xEF\xBB\xBF" + text);
      }
      if (other_end >= 0) ::close(other_end);

      // The special file is still there, as it was.
      struct stat info {};
      ASSERT_EQ(::lstat(path.c_str(), &info), 0);
      EXPECT_EQ(S_ISFIFO(info.st_mode), kind == Kind::kFifo || kind == Kind::kFifoOtherEnd);
      EXPECT_EQ(S_ISLNK(info.st_mode), kind == Kind::kDevNull || kind == Kind::kDevZero);
      for (const std::string& name : testing::FolderNames(dir)) {
        EXPECT_FALSE(name.starts_with(".tolvarine-")) << name;
      }
    }
  }
  struct stat null_info {};
  ASSERT_EQ(::stat("/dev/null", &null_info), 0);
  EXPECT_TRUE(S_ISCHR(null_info.st_mode)) << "/dev/null is still the device";
}

}  // namespace
}  // namespace tolvarine

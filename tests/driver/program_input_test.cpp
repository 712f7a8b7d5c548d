// Process tests of the input checks: the validator's and the minimum-data
// error lines, and the summary line for real CIF files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cif/cif_summary.h"
#include "cif/cif_validator.h"
#include "cif/encoded_bytes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/output_text.h"
#include "support/process_runner.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using testing::CopyProgramInto;
using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchDir;
using testing::SharedCifDirectory;
using testing::WriteFileBytes;

// Runs the built program on CIF inputs and checks what it prints and how it exits.
// ProgramInputTest copies the program into a scratch folder, writes a settings file beside it and
// runs it with four option words and an input path, followed by six output paths. SummaryLines
// picks the summary lines out of standard output. The tests check the summary for real files and
// UTF-16 input, and the stderr line and exit code 4 for rejected or unreadable files. One test
// calls the validator and CifSummary in-process on every shared file.
constexpr char kSummaryPrefix[] = "[INFO] Input CIF summary: ";

class ProgramInputTest : public ::testing::Test {
 protected:
  // dir_ is declared before program_, so it is built first and its path exists when
  // CopyProgramInto runs; swapping the two fields would pass an unbuilt folder.
  ProgramInputTest() : program_(CopyProgramInto(dir_.path())) {
    // Written in the constructor, so the settings file is in the scratch folder before any test
    // starts the program.
    WriteFileBytes(dir_.File("appsettings.json"), R"({"min_delay_sec":0,"max_delay_sec":0})");
  }

  std::vector<std::string> Arguments(const std::string& input) const {
    // The first four arguments are the atom filtering, energy calculation, power user mode and
    // input; the banner in program_run_test.cpp prints them in that order.
    std::vector<std::string> args = {"NONE", "MACELES", "USER", input};
    // The six output paths all point into the scratch folder, so every run writes only there.
    for (const char* name : {"comparison_results.txt", "alerts.rtf", "structure_with_labels.png",
                             "structure_heatmap.png", "structure_with_descriptors.png",
                             "output.cif"}) {
      args.push_back(dir_.File(name));
    }
    return args;
  }

  ProcessResult Run(const std::string& input) const {
    return RunProcess(program_, Arguments(input));
  }

  ScratchDir dir_;
  std::string program_;
};

// The lines of standard output that begin with the summary tag.
std::vector<std::string> SummaryLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on '\n'. A last line with no newline still counts because end falls back to out.size();
  // for "a\nb" the lines are "a" and "b".
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    // rfind with position 0 only matches at the start, so this is a starts-with test; a tag in the
    // middle of a line is not counted.
    if (line.rfind(kSummaryPrefix, 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

struct RealFileCase {
  const char* file;
  const char* summary_line;
};

TEST_F(ProgramInputTest, SummaryLineOfRealFiles) {
  static const RealFileCase kCases[] = {
      {"2001826.cif",  // CR LF line ends, blank inside the quoted formula
       "[INFO] Input CIF summary: DataName='2001826', Formula='C22 H22 O', "
       "Cell='7.7305(7) x 16.7230(15) x 26.668(3)'"},
      {"8000008-mixed-case-tags.cif",
       "[INFO] Input CIF summary: DataName='8000008', Formula='C14 H56 Cl4 Co2 N6 O7 Pd S6', "
       "Cell='16.155(2) x 15.088(3) x 17.174(2)'"},
      {"Carbo.cif",  // two blocks: the second one's values win
       "[INFO] Input CIF summary: DataName='7000002', Formula='C29 H38 F6 O Os P2', "
       "Cell='16.842(2) x 9.0770(10) x 19.643(2)'"},
      {"Carbo_2002_p305_crude.cif",  // formula value on the line after its tag
       "[INFO] Input CIF summary: DataName='2a', Formula='unknown', "
       "Cell='16.842(2) x 9.0770(10) x 19.643(2)'"},
      {"9000025.cif",
       "[INFO] Input CIF summary: DataName='9000025', Formula='Al F H K Mg3 O11 Si3', "
       "Cell='5.3 x 5.3 x 60.0'"},
      {"nick_new.cif",  // dotted tags are not the keys the summary knows
       "[INFO] Input CIF summary: DataName='modsite', Formula='unknown', Cell='unknown'"},
  };
  // The cases need the shared CIF files, so the whole test is skipped when SharedCifDirectory
  // gives an empty path.
  if (SharedCifDirectory().empty()) GTEST_SKIP() << "no shared CIF files on this machine";
  for (const RealFileCase& c : kCases) {
    ProcessResult result = Run(SharedCifDirectory() + "/" + c.file);
    // Exactly one summary line must appear, so a file whose blocks each print a summary would fail
    // here.
    EXPECT_EQ(SummaryLines(result.out), std::vector<std::string>{c.summary_line}) << c.file;
    EXPECT_EQ(result.err.find("[ERROR] Input CIF"), std::string::npos) << c.file;
    // Exit codes 3 and 4 are the input-rejection codes; other non-zero codes from later phases are
    // not this test's concern.
    EXPECT_NE(result.exit_code, 3) << c.file;
    EXPECT_NE(result.exit_code, 4) << c.file;
  }
}

// Calls the same checks in-process for every .cif file in the shared folder: the validator must
// pass with an empty error, and the quick summary must report minimum data.
TEST(RealCifFilesTest, EachPassesTheDriversChecks) {
  if (SharedCifDirectory().empty()) GTEST_SKIP() << "no shared CIF files on this machine";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SharedCifDirectory())) {
    if (entry.path().extension() != ".cif") continue;
    ++files;
    std::string path = entry.path().string();
    std::u16string error;
    EXPECT_TRUE(CifValidator::ValidateFile(path, error, false)) << path;
    EXPECT_EQ(Utf16ToUtf8(error), "") << path;
    InputFile stream(path);
    EXPECT_TRUE(CifSummary::QuickAnalyzeCifAsync(stream).get().HasMinimumData) << path;
  }
  // At least ten files must have been checked, so an empty or wrong folder cannot pass with no
  // checks run.
  EXPECT_GE(files, 10);
}

TEST_F(ProgramInputTest, RejectedInputsEndTheRunWithExitCode4) {
  struct Case {
    const char* file;
    const char* bytes;
    // A bare "'" marks the minimum-data error, which ends at the closing quote with no " Error:"
    // part.
    const char* line_after_path;  // what follows the quoted path on standard error
  };
  static const Case kCases[] = {
      {"empty.cif", "", "' Error: File is empty."},
      {"no_tags.cif", "data_x\nvalue\n", "' Error: File does not match the basic CIF structure."},
      {"five_tags.cif", "data_x\n_a 1\n_b 2\n_c 3\n_d 4\n_e 5\n", "'"},
  };
  for (const Case& c : kCases) {
    std::string input = dir_.File(c.file);
    WriteFileBytes(input, c.bytes);
    ProcessResult result = Run(input);
    EXPECT_EQ(result.exit_code, 4) << c.file;
    // Chooses the error sentence from the case. For five_tags.cif the expected stderr is the
    // minimum-data sentence, then the path, then "'" and a newline; the other two cases get the
    // not-valid-format sentence.
    std::string prefix = std::string(c.line_after_path) == "'"
                             ? "[ERROR] Input CIF file doesn't contain minimum of valid CIF data: '"
                             : "[ERROR] Input CIF file is not valid CIF format: '";
    EXPECT_EQ(result.err, prefix + input + c.line_after_path + "\n") << c.file;
    // A rejected input prints no summary line.
    EXPECT_TRUE(SummaryLines(result.out).empty()) << c.file;
  }
}

TEST_F(ProgramInputTest, SummaryLineOfAUtf16FileIsUtf8) {
  std::string input = dir_.File("utf16.cif");
  std::u16string text =
      u"data_caf\u00E9\r\n_chemical_formula_sum 'C6 H6'\r\n_cell_length_a 1\r\n"
      u"_cell_length_b 2\r\n_cell_length_c 3\r\n_a\r\n_b\r\n";
  // The FF FE bytes are the little-endian UTF-16 byte order mark. The expected summary gives
  // "café" in UTF-8, where é is the bytes C3 A9.
  WriteFileBytes(input, "\xFF\xFE" + testing::Utf16Bytes(text, true));
  ProcessResult result = Run(input);
  EXPECT_EQ(SummaryLines(result.out),
            std::vector<std::string>{"[INFO] Input CIF summary: DataName='caf\xC3\xA9', "
                                     "Formula='C6 H6', Cell='1 x 2 x 3'"});
}

// A file that exists but cannot be opened gives the read-failure sentence.
// Permissions do not stop the superuser, so then the program runs as "nobody".
TEST_F(ProgramInputTest, UnreadableFileGivesTheReadFailureSentence) {
  namespace fs = std::filesystem;
  std::string input = dir_.File("locked.cif");
  WriteFileBytes(input, "data_x\n_a 1\n_b 2\n_c 3\n_d 4\n_e 5\n_f 6\n");
  // Clears every permission bit on the file, so an unprivileged open fails with "Permission
  // denied".
  fs::permissions(input, fs::perms::none);
  // Gives group and others read and search access to the folder, so a run as "nobody" can reach
  // the program copy and the locked file.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  ProcessResult result;
  // If the test process can still open a file with no permissions, it is privileged, and the
  // program is started through setpriv instead.
  if (std::ifstream(input).is_open()) {
    const std::string setpriv = "/usr/bin/setpriv";
    if (!FileExists(setpriv)) GTEST_SKIP() << "running privileged without setpriv";
    // setpriv takes the user and group id 65534, drops all extra groups and then runs the program
    // with the same arguments as Run.
    std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     program_};
    for (const std::string& arg : Arguments(input)) args.push_back(arg);
    result = RunProcess(setpriv, args);
  } else {
    result = Run(input);
  }
  // Gives the owner back read and write access once the run is over.
  fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(result.exit_code, 4);
  // The read failure uses the not-valid-format sentence, followed by the open error and the
  // system's "Permission denied" text.
  EXPECT_EQ(result.err, "[ERROR] Input CIF file is not valid CIF format: '" + input +
                            "' Error: Cannot read file: Could not open '" + input +
                            "': Permission denied\n");
}

}  // namespace
}  // namespace tolvarine

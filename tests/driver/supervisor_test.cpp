// The program as a supervising application sees it: output followed through
// pipes while the run goes on, with one-second phases.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/output_text.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ScratchDir;
using testing::StdoutMode;

constexpr char kInput[] =
    "data_watch\n"
    "_chemical_formula_sum 'Na Cl'\n"
    "_cell_length_a 5.64\n"
    "_cell_length_b 5.64\n"
    "_cell_length_c 5.64\n"
    "_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n"
    "_cell_angle_gamma 90\n";

const char* const kImages[][2] = {
    {"placeholder_labels.png", "labels.png"},
    {"placeholder_heatmap.png", "heatmap.png"},
    {"placeholder_descriptors.png", "descriptors.png"},
};

class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = testing::CopyProgramInto(dir_.path());
    testing::WriteFileBytes(dir_.File("in.cif"), kInput);
  }

  void WriteSettings(std::string_view json) {
    testing::WriteFileBytes(dir_.File("appsettings.json"), json);
  }

  std::unique_ptr<ChildProcess> Start(StdoutMode mode = StdoutMode::kPipe) {
    ProcessOptions options;
    options.working_directory = dir_.path();
    options.stdout_mode = mode;
    std::vector<std::string> args = {"SYMMETRY", "MACELES", "POWERUSER", "in.cif",
                                     "results.txt", "alerts.rtf"};
    for (const auto& image : kImages) args.push_back(image[1]);
    args.push_back("out.cif");
    return std::make_unique<ChildProcess>(program_, args, options);
  }

  // The images a finished run leaves are the placeholders, byte for byte.
  void ExpectImagesWritten() {
    for (const auto& image : kImages) {
      EXPECT_EQ(testing::ReadFileBytes(dir_.File(image[1])),
                testing::ReadFileBytes(dir_.File(std::string("data/") + image[0])))
          << image[1];
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.File("out.cif")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("results.txt")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("alerts.rtf")));
  }

  ScratchDir dir_;
  std::string program_;
};

TEST_F(SupervisorTest, StepLinesArriveWhileTheRunGoesOn) {
  WriteSettings(R"({"min_delay_sec": 1, "max_delay_sec": 1})");
  auto child = Start();
  std::vector<Clock::time_point> arrivals;
  bool countdown_seen_live = false;
  while (child->ReadSome(20)) {
    std::string next = "#STEP:" + std::to_string(arrivals.size() + 1) + "/6\n";
    if (arrivals.size() < 6 && child->out.find(next) != std::string::npos) {
      // Phases 1 to 5 wait after their step line; phase 6 may end at once.
      if (arrivals.size() < 5) {
        EXPECT_TRUE(child->IsRunning()) << next;
      }
      arrivals.push_back(Clock::now());
    }
    // The countdown has no line end; it must show before its second is over.
    if (!countdown_seen_live && arrivals.size() == 1 &&
        child->out.find("\r  (simulating phase 1 \xE2\x80\x94 1s remaining)  ") !=
            std::string::npos) {
      countdown_seen_live = child->out.find("#STEP:2/6") == std::string::npos;
    }
  }
  ProcessResult result = child->Finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(arrivals.size(), 6u) << result.out;
  EXPECT_TRUE(countdown_seen_live);
  // Phases 1 to 5 each wait one second before the next step line.
  for (size_t k = 1; k < arrivals.size(); ++k) {
    EXPECT_GE(arrivals[k] - arrivals[k - 1], std::chrono::milliseconds(900)) << "step " << k + 1;
  }
  ExpectImagesWritten();
}

TEST_F(SupervisorTest, SimulatedFailureEndsWithOneEmptyErrorLine) {
  WriteSettings(
      R"({"min_delay_sec": 0, "max_delay_sec": 0, "emulate_errors": true, "error_probability": 1})");
  ProcessResult result = Start()->Finish();
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.err, "\n");
  EXPECT_NE(result.out.find("#STEP:1/6\n"), std::string::npos);
  EXPECT_EQ(result.out.find("#STEP:2/6"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.cif")));
}

TEST_F(SupervisorTest, ReaderGoingAwayMidRunChangesNothing) {
  WriteSettings(R"({"min_delay_sec": 1, "max_delay_sec": 1})");
  auto child = Start();
  while (child->out.find("#STEP:2/6\n") == std::string::npos) {
    ASSERT_TRUE(child->ReadSome(1000)) << child->out;
  }
  child->CloseStdoutReader();
  ProcessResult result = child->Finish();
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  ExpectImagesWritten();
}

// Some launchers hand over their pipe non-blocking. While it is full the run
// waits for the reader, in the middle of the settings report too, and the
// whole transcript arrives however late it is read.
TEST_F(SupervisorTest, FullNonBlockingPipeReadLateGetsTheWholeTranscript) {
  // The atom filtering line of the report alone is many times what a pipe holds.
  std::string words = R"("NONE", "SYMMETRY")";
  for (int k = 0; k < 40000; ++k) words += ", \"FILLER_" + std::to_string(k) + "\"";
  WriteSettings(R"({"min_delay_sec": 0, "max_delay_sec": 0, "atom_filtering_values": [)" + words +
                "]}");
  ProcessResult blocking = Start()->Finish();
  ASSERT_EQ(blocking.exit_code, 0) << blocking.err;
  ASSERT_GT(blocking.out.size(), 512u * 1024u);

  auto child = Start(StdoutMode::kNonBlockingPipe);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProcessResult result = child->Finish();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Compared whole, but too long to print: a difference shows as lengths.
  EXPECT_TRUE(testing::MaskTimes(result.out) == testing::MaskTimes(blocking.out))
      << "arrived " << result.out.size() << " of " << blocking.out.size() << " bytes";
  ExpectImagesWritten();
}

TEST_F(SupervisorTest, NoStandardOutputFromTheStart) {
  WriteSettings(R"({"min_delay_sec": 0, "max_delay_sec": 0})");
  ProcessResult result = Start(StdoutMode::kClosed)->Finish();
  EXPECT_EQ(result.term_signal, 0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  ExpectImagesWritten();
}

}  // namespace
}  // namespace tolvarine

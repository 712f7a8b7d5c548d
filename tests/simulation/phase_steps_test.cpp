// StartPhase, Delay, TryInjectError and HandleFatalError of AnalysisSimulator,
// with a recorded console, a fixed clock and scripted draws and waits.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "settings/app_settings.h"
#include "simulation/analysis_simulator.h"
#include "simulation/simulation_doubles.h"
#include "support/recording_console.h"

namespace tolvarine {
namespace {

using testing::FixedClock;
using testing::RecordingConsole;
using testing::RecordingSleeper;
using testing::ScriptedRandom;

// The 60-space blank is wide enough to erase even the countdown line for the largest count, as the
// last Render check shows.
const std::string kBlankLine = "\r" + std::string(60, ' ') + "\r";

class PhaseStepsTest : public ::testing::Test {
 protected:
  // Tests change settings after the simulator is built, and the calls see those changes. None of
  // these steps reads a placeholder, so the writer's folder is never used.
  PhaseStepsTest() : sleeper(&console.out), simulator(settings, OutputWriter("unused")) {}

  // With the flag on, color changes are recorded as {cN} and {reset} tags, and out_writes keeps
  // each write separately.
  RecordingConsole console{true};
  FixedClock clock{{9, 5, 7}};
  ScriptedRandom random;
  RecordingSleeper sleeper;
  AppSettings settings;
  AnalysisSimulator simulator;
};

TEST_F(PhaseStepsTest, StartPhaseWritesStepLineThenHeader) {
  simulator.StartPhase(3, "Running energy calculation: MACELES");
  EXPECT_EQ(console.out,
            "\n#STEP:3/6\n\n[09:05:07] {c11}[3/6] {reset}[3/6] Running energy calculation: "
            "MACELES ...\n");
  // The step line goes out in one write of its own, line end included.
  ASSERT_GE(console.out_writes.size(), 3u);
  // Index 1 follows the leading newline, which is written on its own.
  EXPECT_EQ(console.out_writes[1], "#STEP:3/6\n");
  EXPECT_EQ(console.err, "");
}

TEST_F(PhaseStepsTest, CountdownWithoutDraw) {
  settings.MinDelaySec = 3;
  settings.MaxDelaySec = 3;
  // Equal bounds mean no draw: the countdown shows MaxDelaySec down to 1, waits 1000 ms after each
  // value, then blanks the line.
  simulator.Delay(2);
  EXPECT_EQ(console.out,
            "\r  (simulating phase 2 \u2014 3s remaining)  {sleep 1000}"
            "\r  (simulating phase 2 \u2014 2s remaining)  {sleep 1000}"
            "\r  (simulating phase 2 \u2014 1s remaining)  {sleep 1000}" +
                kBlankLine);
  EXPECT_TRUE(random.int_ranges.empty());
  EXPECT_EQ(console.err, "");
}

struct DrawCase {
  int32_t min;
  int32_t max;
  std::optional<int64_t> draw;  // absent: no draw expected
  size_t sleeps;
};

TEST_F(PhaseStepsTest, DelayDrawsOnlyFromARange) {
  // Only unequal bounds draw, and the count drawn is the number of one-second waits; a draw of 0
  // waits not at all.
  static const DrawCase kCases[] = {
      {0, 0, std::nullopt, 0}, {5, 5, std::nullopt, 5}, {0, 2, 0, 0},
      {0, 2, 2, 2},            {1, 3, 1, 1},
  };
  for (const DrawCase& c : kCases) {
    settings.MinDelaySec = c.min;
    settings.MaxDelaySec = c.max;
    random.int_ranges.clear();
    if (c.draw) random.ints.push_back(*c.draw);
    sleeper.sleeps.clear();
    simulator.Delay(1);
    EXPECT_EQ(sleeper.sleeps.size(), c.sleeps) << c.min << ".." << c.max;
    for (auto tick : sleeper.sleeps) EXPECT_EQ(tick, std::chrono::milliseconds(1000));
    std::vector<std::pair<int64_t, int64_t>> expected_ranges;
    if (c.draw) expected_ranges.emplace_back(c.min, c.max);
    EXPECT_EQ(random.int_ranges, expected_ranges) << c.min << ".." << c.max;
  }
}

// Ends a countdown from inside its wait, for counts too long to play out.
class StoppingSleeper : public RecordingSleeper {
 public:
  struct Stop {};
  // Throws on the second wait, since a countdown from the largest count could never be played out.
  void Sleep(std::chrono::milliseconds duration) override {
    RecordingSleeper::Sleep(duration);
    if (sleeps.size() == 2) throw Stop{};
  }
};

TEST_F(PhaseStepsTest, DelayReachesTheLargestCount) {
  settings.MinDelaySec = 1;
  // The upper bound is the largest 32-bit value. The range is recorded as a pair of 64-bit values,
  // and the second line shows the count going down by one.
  settings.MaxDelaySec = 2147483647;
  random.ints = {2147483647};
  // plain and stopping are constructed after the fixture's doubles and the checks read them.
  // stopping has no console buffer, so no "{sleep}" marks appear.
  RecordingConsole plain;
  StoppingSleeper stopping;
  EXPECT_THROW(simulator.Delay(6), StoppingSleeper::Stop);
  using Range = std::pair<int64_t, int64_t>;
  EXPECT_EQ(random.int_ranges, (std::vector<Range>{{1, 2147483647}}));
  EXPECT_EQ(plain.out, "\r  (simulating phase 6 \u2014 2147483647s remaining)  "
                       "\r  (simulating phase 6 \u2014 2147483646s remaining)  ");
}

// A drawn count of zero writes no countdown and no blank line.
TEST_F(PhaseStepsTest, ZeroSecondsWriteNothing) {
  settings.MinDelaySec = 0;
  settings.MaxDelaySec = 3;
  random.ints = {0};
  simulator.Delay(4);
  EXPECT_EQ(console.out, "");
  EXPECT_TRUE(sleeper.sleeps.empty());
}

// What a terminal line shows after the text: "\r" returns to column 0 and
// every other character overwrites the column it lands on.
std::u32string Render(const std::u32string& text) {
  std::u32string line;
  size_t column = 0;
  for (char32_t c : text) {
    if (c == U'\r') {
      column = 0;
      continue;
    }
    if (column < line.size()) {
      line[column] = c;
    } else {
      line.push_back(c);
    }
    ++column;
  }
  while (!line.empty() && line.back() == U' ') line.pop_back();
  return line;
}

TEST_F(PhaseStepsTest, CountdownLosingADigitLeavesNoStrayCharacter) {
  settings.MinDelaySec = 10;
  settings.MaxDelaySec = 10;
  RecordingConsole plain;
  simulator.Delay(1);
  // Ten countdown writes (10 down to 1) plus the final blank make 11 writes.
  ASSERT_EQ(plain.out_writes.size(), 11u);
  EXPECT_EQ(plain.out_writes[0], "\r  (simulating phase 1 \u2014 10s remaining)  ");
  EXPECT_EQ(plain.out_writes[1], "\r  (simulating phase 1 \u2014 9s remaining)  ");
  // The two spaces after ")" cover the digit lost between 10 and 9, so the shorter line leaves no
  // stray ")" behind.
  EXPECT_EQ(Render(U"\r  (simulating phase 1 \u2014 10s remaining)  "
                   U"\r  (simulating phase 1 \u2014 9s remaining)  "),
            U"  (simulating phase 1 \u2014 9s remaining)");
  EXPECT_EQ(plain.out_writes[10], kBlankLine);
  EXPECT_EQ(Render(U"\r  (simulating phase 1 \u2014 2147483647s remaining)  "
                   U"\r                                                            \r"),
            U"");
}

struct InjectCase {
  bool emulate;
  double probability;
  std::optional<double> draw;  // absent: no draw expected
  bool fails;
};

TEST_F(PhaseStepsTest, TryInjectErrorDrawsAgainstTheProbability) {
  // Disabled emulation draws nothing, while a probability of 0 still draws once. A failure needs a
  // draw strictly below the probability, so 0.5 against 0.5 passes and 0.4999 fails.
  static const InjectCase kCases[] = {
      {false, 1.0, std::nullopt, false}, {true, 0.0, 0.0, false}, {true, 0.5, 0.5, false},
      {true, 0.5, 0.4999, true},         {true, 1.0, 0.9999999, true},
  };
  for (const InjectCase& c : kCases) {
    RecordingConsole plain;
    settings.EmulateErrors = c.emulate;
    settings.ErrorProbability = c.probability;
    random.double_draws = 0;
    if (c.draw) random.doubles.push_back(*c.draw);
    std::string label = std::to_string(c.emulate) + " " + std::to_string(c.probability);
    EXPECT_EQ(simulator.TryInjectError(2, "Atom filtering 'NONE' failed."), c.fails) << label;
    EXPECT_EQ(random.double_draws, c.draw ? 1 : 0) << label;
    // A failure is reported in the same way as in HandleFatalError, with the phase name found from
    // its number.
    EXPECT_EQ(plain.out, c.fails ? "[09:05:07] [ERROR] Phase [2/6] \"Applying atom filtering\" "
                                   "failed: Atom filtering 'NONE' failed.\n\n[09:05:07] [INFO] "
                                   "Analysis aborted. Exit code: 100\n"
                                 : "")
        << label;
    EXPECT_EQ(plain.err, c.fails ? "\n" : "") << label;
  }
}

TEST_F(PhaseStepsTest, FailureReport) {
  // The message is passed through unchanged, quotes and non-ASCII character included. The phase
  // name appears in double quotes, and err receives one newline.
  simulator.HandleFatalError(4, "boom 'quoted' \u00E9");
  EXPECT_EQ(console.out,
            "[09:05:07] {c12}[ERROR] {reset}Phase [4/6] \"Generating structure visualizations\" "
            "failed: boom 'quoted' \u00E9\n\n[09:05:07] {c7}[INFO] {reset}Analysis aborted. Exit "
            "code: 100\n");
  EXPECT_EQ(console.err, "\n");
}

TEST(PhaseNamesTest, NamesInPhaseOrder) {
  EXPECT_EQ(AnalysisSimulator::TotalPhases, 6);
  static const char* const kNames[] = {
      "Loading input file",       "Applying atom filtering",
      "Running energy calculation", "Generating structure visualizations",
      "Writing output CIF",       "Writing comparison results and alerts",
  };
  // PhaseNames is indexed from 0 for phase 1.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(AnalysisSimulator::PhaseNames[i], kNames[i]) << i;
}

}  // namespace
}  // namespace tolvarine

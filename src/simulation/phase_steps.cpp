// The per-phase operations of AnalysisSimulator: announcement, wait,
// simulated failure and failure report.

#include "simulation/analysis_simulator.h"

#include <chrono>
#include <string>

#include "reporting/console_logger.h"
#include "reporting/exit_code.h"
#include "platform/console.h"
#include "platform/random.h"
#include "platform/sleep.h"
#include "settings/app_settings.h"

namespace tolvarine {

namespace {

constexpr std::chrono::milliseconds kCountdownTick{1000};
// Wider than any countdown text, whose fixed part is 37 columns.
constexpr size_t kCountdownClearWidth = 60;

void WriteOut(std::string_view text) { GetConsole().Write(ConsoleStream::kOut, text); }

}  // namespace

std::string AnalysisSimulator::PhaseCounter(int32_t phase) {
  return "[" + std::to_string(phase) + "/" + std::to_string(TotalPhases) + "]";
}

void AnalysisSimulator::StartPhase(int32_t phase, std::string_view description) {
  // Each piece goes out at once, so a supervising process sees the step line
  // as the phase begins.
  WriteOut(kNewLine);
  WriteOut("#STEP:" + std::to_string(phase) + "/" + std::to_string(TotalPhases) +
           std::string(kNewLine));
  WriteOut(kNewLine);
  ConsoleLogger::Phase(phase, TotalPhases,
                       PhaseCounter(phase) + " " + std::string(description) + " ...");
}

void AnalysisSimulator::Delay(int32_t phase) {
  int64_t seconds = appSettings.MinDelaySec;
  // The loaded settings keep min <= max; testing "<" rather than "!=" keeps an
  // inverted pair from reaching the distribution.
  if (appSettings.MinDelaySec < appSettings.MaxDelaySec) {
    seconds = GetRandom().NextInt(appSettings.MinDelaySec, appSettings.MaxDelaySec);
  }
  if (seconds <= 0) return;
  const std::string prefix = "\r  (simulating phase " + std::to_string(phase) + " \u2014 ";
  for (int64_t remaining = seconds; remaining >= 1; --remaining) {
    // Trailing blanks cover the previous text when the count loses a digit.
    WriteOut(prefix + std::to_string(remaining) + "s remaining)  ");
    GetSleeper().Sleep(kCountdownTick);
  }
  WriteOut("\r" + std::string(kCountdownClearWidth, ' ') + "\r");
}

bool AnalysisSimulator::TryInjectError(int32_t phase, std::string_view message) {
  if (!appSettings.EmulateErrors) return false;
  if (GetRandom().NextDouble() >= appSettings.ErrorProbability) return false;
  HandleFatalError(phase, message);
  return true;
}

void AnalysisSimulator::HandleFatalError(int32_t phase, std::string_view message) {
  std::string text = "Phase " + PhaseCounter(phase) + " \"" +
                     std::string(PhaseNames[static_cast<size_t>(phase - 1)]) + "\" failed: " +
                     std::string(message);
  GetConsole().Write(ConsoleStream::kErr, kNewLine);
  ConsoleLogger::Write("[ERROR]", text, console_color::kBrightRed);
  WriteOut(kNewLine);
  ConsoleLogger::Write("[INFO]",
                       "Analysis aborted. Exit code: " +
                           std::to_string(static_cast<int32_t>(ExitCode::SimulatedError)),
                       console_color::kGrey);
}

}  // namespace tolvarine

/*
 * Plays a simulated analysis as six phases in a fixed order, after a banner that echoes the
 * arguments. Phases 1 to 5 each announce themselves through StartPhase, wait through Delay, may
 * fail at random through TryInjectError, and end with a result line. Phases 4 to 6 also produce
 * files through the OutputWriter. Guarded turns any exception from those writes into the same
 * failure report that a simulated failure gets. The first failure returns the simulated-error code
 * and leaves earlier outputs in place; finishing all six phases returns success.
 */
#include "simulation/analysis_simulator.h"

#include <exception>
#include <utility>

#include "reporting/console_logger.h"
#include "reporting/exit_code.h"
#include "platform/console.h"
#include "platform/files.h"
#include "settings/app_settings.h"
#include "simulation/simulation_stats.h"

namespace tolvarine {

namespace {

// These are the exit codes as plain integers, the type that Run returns.
constexpr int32_t kSuccess = static_cast<int32_t>(ExitCode::Success);
constexpr int32_t kSimulatedError = static_cast<int32_t>(ExitCode::SimulatedError);

void WriteEmptyLine() { GetConsole().Write(ConsoleStream::kOut, kNewLine); }

void Info(std::string_view message) {
  ConsoleLogger::Write("[INFO]", message, console_color::kGrey);
}

// Runs one output step; a failure of any kind becomes the phase's failure
// report. Returns whether the step completed.
template <typename Step>
bool Guarded(AnalysisSimulator& simulator, int32_t phase, Step step) {
  // Anything derived from std::exception is reported with its what() text. Any other thrown type
  // still becomes a report instead of leaving Run.
  try {
    step();
    return true;
  } catch (const std::exception& failure) {
    simulator.HandleFatalError(phase, failure.what());
  } catch (...) {
    simulator.HandleFatalError(phase, "Unknown failure.");
  }
  // This is reached only after a catch, when the failure report has already been written.
  return false;
}

}  // namespace

// The result line of a finished phase: its counter, then the phase's text.
void AnalysisSimulator::Result(int32_t phase, std::string_view text) {
  // Phase 3 with "Energy calculation complete." gives "[3/6] Energy calculation complete." under
  // the tag [OK], in bright green.
  ConsoleLogger::Write("[OK]", PhaseCounter(phase) + " " + std::string(text),
                       console_color::kBrightGreen);
}

// Delegates to the two-argument constructor with a default writer over the data folder beside the
// executable.
AnalysisSimulator::AnalysisSimulator(const AppSettings& settings)
    : AnalysisSimulator(settings, OutputWriter()) {}

AnalysisSimulator::AnalysisSimulator(const AppSettings& settings, OutputWriter outputWriter)
    : appSettings(settings), writer(std::move(outputWriter)) {}

int32_t AnalysisSimulator::Run(const std::string& atomFiltering,
                               const std::string& energyCalculation,
                               const std::string& powerUserMode, const std::string& inputCifPath,
                               const std::string& comparisonResultsPath,
                               const std::string& alertsPath, const std::string& labelsImagePath,
                               const std::string& heatmapImagePath,
                               const std::string& descriptorsImagePath,
                               const std::string& outputCifPath, const CifSummary& summary) {
  WriteEmptyLine();
  Info("Tolvarine starting");
  Info("  Atom filtering   : " + atomFiltering);
  Info("  Energy calc.     : " + energyCalculation);
  Info("  Power user mode  : " + powerUserMode);
  Info("  Input            : " + inputCifPath);
  WriteEmptyLine();

  // The comparison writer receives a record with no error and a present but empty message. Run
  // only reaches phase 6 when no earlier phase failed.
  const SimulationStats stats(false, std::u16string());

  StartPhase(1, "Loading input file: " + inputCifPath);
  Delay(1);
  // TryInjectError has already written the report, so the run only returns the code.
  if (TryInjectError(1, "I/O error reading input file: unexpected EOF at byte 2048.")) {
    return kSimulatedError;
  }
  Result(1, "Input file loaded. Structure: CSD_CIF (CIF format)");

  StartPhase(2, "Applying atom filtering: " + atomFiltering);
  Delay(2);
  if (TryInjectError(2, "Atom filtering '" + atomFiltering + "' failed.")) return kSimulatedError;
  // Exact comparison: the driver accepts "symmetry" too, which gets no suffix.
  Result(2, atomFiltering == "SYMMETRY"
                ? "Atom filtering complete. (symmetry operations applied)"
                : "Atom filtering complete.");

  StartPhase(3, "Running energy calculation: " + energyCalculation);
  Delay(3);
  if (TryInjectError(3, "Energy calculation '" + energyCalculation +
                            "' failed: convergence not reached.")) {
    return kSimulatedError;
  }
  Result(3, "Energy calculation complete.");

  StartPhase(4, "Generating structure visualizations");
  Delay(4);
  // The simulated failure is drawn before any image is copied, so failing here creates no new
  // image.
  if (TryInjectError(
          4, "Visualization rendering failed: graphics pipeline returned null framebuffer.")) {
    return kSimulatedError;
  }
  // The three copies share one guarded step. If the second placeholder is missing, the first image
  // has already been written and stays.
  if (!Guarded(*this, 4, [&] {
        writer.CopyPlaceholderBinary("placeholder_labels.png", labelsImagePath);
        writer.CopyPlaceholderBinary("placeholder_heatmap.png", heatmapImagePath);
        writer.CopyPlaceholderBinary("placeholder_descriptors.png", descriptorsImagePath);
      })) {
    return kSimulatedError;
  }
  // Only the file names appear in the result line, not the full paths.
  Result(4, "Visualizations written: " + GetFileName(labelsImagePath) + ", " +
                GetFileName(heatmapImagePath) + ", " + GetFileName(descriptorsImagePath));

  StartPhase(5, "Writing output CIF: " + outputCifPath);
  Delay(5);
  if (TryInjectError(5, "Output CIF write failed: disk quota exceeded.")) return kSimulatedError;
  // The placeholder is read as UTF-8 (a leading byte-order mark takes precedence) and written with
  // a byte-order mark.
  if (!Guarded(*this, 5, [&] {
        std::u16string text = writer.ReadPlaceholder("placeholder_output.cif", Encoding::kUtf8);
        writer.WriteText(outputCifPath, text, Encoding::kUtf8WithBom);
      })) {
    return kSimulatedError;
  }
  Result(5, "Output CIF written.");

  // Phase 6 has no wait and no simulated failure; only a real file failure can stop it.
  StartPhase(6, "Writing comparison results and alerts");
  // The comparison results are written before the alerts, so a failure on the alerts leaves the
  // comparison file behind.
  if (!Guarded(*this, 6, [&] {
        writer.WriteComparisonResults(comparisonResultsPath, inputCifPath, outputCifPath,
                                      atomFiltering, energyCalculation, stats, summary);
        writer.WriteAlerts(alertsPath, inputCifPath, outputCifPath);
      })) {
    return kSimulatedError;
  }
  Result(6, "Reports written: " + GetFileName(comparisonResultsPath) + ", " +
                GetFileName(alertsPath));

  WriteEmptyLine();
  Info("Analysis complete. Exit code: " + std::to_string(kSuccess));
  WriteEmptyLine();
  return kSuccess;
}

}  // namespace tolvarine

#ifndef TOLVARINE_SIMULATION_ANALYSIS_SIMULATOR_H_
#define TOLVARINE_SIMULATION_ANALYSIS_SIMULATOR_H_

// Plays the six simulated analysis phases of a run and produces its outputs
// from the placeholder folder. Waits use the platform's sleeper and draws the
// platform's random generator, so tests can replace both.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "simulation/output_writer.h"

namespace tolvarine {

class AppSettings;
class CifSummary;

class AnalysisSimulator final {
 public:
  static constexpr int32_t TotalPhases = 6;
  // The names of phases 1 to 6, shown in a phase's failure text.
  static constexpr std::array<std::string_view, TotalPhases> PhaseNames = {
      "Loading input file",
      "Applying atom filtering",
      "Running energy calculation",
      "Generating structure visualizations",
      "Writing output CIF",
      "Writing comparison results and alerts",
  };

  // Keeps a reference to the run's settings, which must outlive the
  // simulator, and creates the writer over the folder beside the executable.
  explicit AnalysisSimulator(const AppSettings& settings);
  // The same with a writer of the caller's, for tests.
  AnalysisSimulator(const AppSettings& settings, OutputWriter outputWriter);

  // Plays phases 1 to 6 with the ten command-line arguments as received, in
  // their order, and the input summary. Returns 0 when every phase finished,
  // 100 when one failed (its report already written); outputs written before
  // the failure stay.
  int32_t Run(const std::string& atomFiltering, const std::string& energyCalculation,
              const std::string& powerUserMode, const std::string& inputCifPath,
              const std::string& comparisonResultsPath, const std::string& alertsPath,
              const std::string& labelsImagePath, const std::string& heatmapImagePath,
              const std::string& descriptorsImagePath, const std::string& outputCifPath,
              const CifSummary& summary);

  // Writes the phase's step line, for a supervising process, and its header.
  void StartPhase(int32_t phase, std::string_view description);
  // Waits a random whole number of seconds from the settings' delay range,
  // redrawing a countdown line each second, then blanks it. Writes nothing
  // when the number is 0.
  void Delay(int32_t phase);
  // When simulated failures are on, fails the phase with the settings'
  // probability: reports it and returns true. Draws nothing when they are off.
  bool TryInjectError(int32_t phase, std::string_view message);
  // Writes the failure report of the phase: one empty line on standard error,
  // the failure line and the abort line on standard output.
  void HandleFatalError(int32_t phase, std::string_view message);

 private:
  // The phase counter of headers, results and failure texts: "[3/6]".
  static std::string PhaseCounter(int32_t phase);
  static void Result(int32_t phase, std::string_view text);

  const AppSettings& appSettings;
  OutputWriter writer;
};

}  // namespace tolvarine

#endif  // TOLVARINE_SIMULATION_ANALYSIS_SIMULATOR_H_

#ifndef TOLVARINE_SIMULATION_OUTPUT_WRITER_H_
#define TOLVARINE_SIMULATION_OUTPUT_WRITER_H_

// Makes the run's outputs from the placeholder files in the folder "data"
// beside the executable. Every operation either completes or throws: a missing
// placeholder as FileNotFoundError with a message that names its full path,
// any other file-system failure with the platform's message. A placeholder is
// always tested before its output path is touched, and no output ever
// replaces a placeholder or the executable, by whatever name.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/text.h"

namespace tolvarine {

class CifSummary;
class SimulationStats;

class OutputWriter final {
 public:
  // The folder "data" in the executable's directory.
  OutputWriter();
  // Another placeholder folder, for tests.
  explicit OutputWriter(std::string folder);

  // The placeholder's text; a leading byte-order mark chooses the decoding
  // over `encoding`.
  std::u16string ReadPlaceholder(std::string_view fileName, Encoding encoding) const;

  // Copies the placeholder image byte for byte to `destination`, replacing a
  // file there.
  void CopyPlaceholderBinary(std::string_view fileName, const std::string& destination) const;

  // Writes a whole text output in `encoding`, replacing a file there.
  void WriteText(const std::string& path, std::u16string_view text, Encoding encoding) const;

  // Writes the comparison-results placeholder unchanged, as UTF-8 with a
  // byte-order mark. The other values are accepted for the caller's sake;
  // nothing of them reaches the file.
  void WriteComparisonResults(const std::string& path, const std::string& inputCifPath,
                              const std::string& outputCifPath, const std::string& atomFiltering,
                              const std::string& energyCalculation, const SimulationStats& stats,
                              const CifSummary& summary) const;

  // Writes the alerts placeholder as ASCII with the file names of the input
  // and of the output CIF put in place of "input.cif" and "output.cif".
  void WriteAlerts(const std::string& path, const std::string& inputCifPath,
                   const std::string& outputCifPath) const;

 private:
  std::string PlaceholderPath(std::string_view fileName) const;
  // The files the program is installed with: the executable, the settings
  // file beside it and the placeholders, whether present or not.
  std::vector<ProtectedFile> InstalledFiles() const;

  std::string dataFolder;
};

// The alerts text with every "input.cif" replaced by `inputName` and every
// "output.cif" by `outputName`, in one left-to-right pass: an inserted name is
// never rewritten. Backslashes and braces in the names are escaped so they
// cannot break the RTF structure.
std::u16string FillAlertNames(std::u16string_view text, std::u16string_view inputName,
                              std::u16string_view outputName);

}  // namespace tolvarine

#endif  // TOLVARINE_SIMULATION_OUTPUT_WRITER_H_

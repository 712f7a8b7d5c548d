/*
 * Turns the placeholder files in a data folder into the run's outputs. Each operation first
 * resolves the source with PlaceholderPath and checks that it exists. A missing source throws
 * FileNotFoundError with the full path and a hint; otherwise the source is read or copied and
 * written through the platform's file functions. Every write passes InstalledFiles, the list of
 * files it must not replace. FillAlertNames makes the only change to the content: it puts
 * RTF-escaped file names in place of the two fixed words in the alerts template.
 */
#include "simulation/output_writer.h"

#include <utility>

#include "platform/files.h"
#include "settings/app_settings.h"

namespace tolvarine {

namespace {

constexpr std::string_view kDataFolderName = "data";
constexpr std::string_view kMissingHint =
    ". Ensure the 'data' folder is present next to the executable.";

// These are all the placeholders, so that InstalledFiles lists each of them even when a run uses
// only some.
constexpr std::string_view kPlaceholderNames[] = {
    "placeholder_labels.png",      "placeholder_heatmap.png",
    "placeholder_descriptors.png", "placeholder_output.cif",
    "placeholder_comparison_results.txt", "placeholder_alerts.rtf"};

// These words are matched exactly and case-sensitively, anywhere in the text. "myinput.cif" also
// matches, leaving "my" before the name.
constexpr std::u16string_view kInputWord = u"input.cif";
constexpr std::u16string_view kOutputWord = u"output.cif";

// A file name typed by the user may hold RTF's own special characters; left
// as they are, they would open groups or start control words.
std::u16string EscapeForRtf(std::u16string_view name) {
  // A name such as a{b} becomes a\{b\}, and C:\x becomes C:\\x. Every other unit passes unchanged.
  std::u16string escaped;
  escaped.reserve(name.size());
  for (char16_t c : name) {
    if (c == u'\\' || c == u'{' || c == u'}') escaped.push_back(u'\\');
    escaped.push_back(c);
  }
  return escaped;
}

// Only the last path component is kept, then converted to UTF-16 for insertion into the template.
std::u16string FileNameText(const std::string& path) { return Utf8ToUtf16(GetFileName(path)); }

}  // namespace

OutputWriter::OutputWriter() : OutputWriter(JoinPath(ExecutableDirectory(), kDataFolderName)) {}

OutputWriter::OutputWriter(std::string folder) : dataFolder(std::move(folder)) {}

// Joins the name to the folder only; nothing checks here that the file exists.
std::string OutputWriter::PlaceholderPath(std::string_view fileName) const {
  return JoinPath(dataFolder, fileName);
}

std::vector<ProtectedFile> OutputWriter::InstalledFiles() const {
  // The list is rebuilt on every write from the executable's location, so it holds full paths
  // whether or not the files exist.
  std::vector<ProtectedFile> files = {{ExecutablePath()},
                                      {JoinPath(ExecutableDirectory(), kSettingsFileName)}};
  for (std::string_view name : kPlaceholderNames) files.push_back({PlaceholderPath(name)});
  return files;
}

std::u16string OutputWriter::ReadPlaceholder(std::string_view fileName, Encoding encoding) const {
  std::string path = PlaceholderPath(fileName);
  // Checking first makes a missing file fail with the full path and the data-folder hint.
  if (!FileExists(path)) {
    throw FileNotFoundError("Placeholder data file not found: " + path + std::string(kMissingHint));
  }
  return ReadAllText(path, encoding);
}

void OutputWriter::CopyPlaceholderBinary(std::string_view fileName,
                                         const std::string& destination) const {
  std::string path = PlaceholderPath(fileName);
  if (!FileExists(path)) {
    throw FileNotFoundError("Placeholder image not found: " + path + std::string(kMissingHint));
  }
  // The existence check comes before the destination is touched, so a missing placeholder leaves
  // any file already at the destination as it was.
  CopyFileOverwrite(path, destination, InstalledFiles());
}

void OutputWriter::WriteText(const std::string& path, std::u16string_view text,
                             Encoding encoding) const {
  WriteAllText(path, text, encoding, InstalledFiles());
}

void OutputWriter::WriteComparisonResults(const std::string& path, const std::string&,
                                          const std::string&, const std::string&,
                                          const std::string&, const SimulationStats&,
                                          const CifSummary&) const {
  // The other arguments are ignored. The output is the placeholder's text unchanged, re-encoded as
  // UTF-8 with a byte-order mark.
  std::u16string text = ReadPlaceholder("placeholder_comparison_results.txt", Encoding::kUtf8);
  WriteText(path, text, Encoding::kUtf8WithBom);
}

void OutputWriter::WriteAlerts(const std::string& path, const std::string& inputCifPath,
                               const std::string& outputCifPath) const {
  // The alerts file is read and written as ASCII.
  std::u16string text = ReadPlaceholder("placeholder_alerts.rtf", Encoding::kAscii);
  text = FillAlertNames(text, FileNameText(inputCifPath), FileNameText(outputCifPath));
  WriteText(path, text, Encoding::kAscii);
}

std::u16string FillAlertNames(std::u16string_view text, std::u16string_view inputName,
                              std::u16string_view outputName) {
  // The names are escaped once, before the scan, not at each match.
  std::u16string input = EscapeForRtf(inputName);
  std::u16string output = EscapeForRtf(outputName);
  std::u16string filled;
  filled.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    std::u16string_view rest = text.substr(i);
    // The two words differ in their first unit, so at most one can match at a position. The text
    // "see input.cif" with the name "a.cif" gives "see a.cif".
    if (rest.starts_with(kInputWord)) {
      filled += input;
      // Skipping past the matched word, and never rescanning what was appended, means an inserted
      // name is never rewritten.
      i += kInputWord.size();
    } else if (rest.starts_with(kOutputWord)) {
      filled += output;
      i += kOutputWord.size();
    } else {
      filled.push_back(text[i++]);
    }
  }
  return filled;
}

}  // namespace tolvarine

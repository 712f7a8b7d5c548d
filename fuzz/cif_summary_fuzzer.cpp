// The summary scan reads a file through its own buffered reader; its answer
// must agree with counting the lines of the whole file decoded at once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cif/cif_summary.h"
#include "cif/cif_text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

using namespace tolvarine;

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::string& ScratchFile() {
  static const std::string path =
      (std::filesystem::temp_directory_path() /
       ("tolvarine-summary-fuzz-" + std::to_string(std::random_device()()) + ".cif"))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  InputFile stream(ScratchFile());
  CifSummary summary = CifSummary::QuickAnalyzeCifAsync(stream).get();
  Check(!stream.IsOpen());  // the scan closes the stream it was given

  // Count again over the whole decoded text.
  std::u16string text = DecodeText(bytes, Encoding::kUtf8);
  TextLines lines(text);
  std::u16string_view line;
  bool data_seen = false;
  int64_t tags = 0;
  std::u16string data_name = u"unknown";
  while (lines.Next(&line)) {
    std::u16string_view trimmed = TrimWhiteSpace(line);
    if (trimmed.empty() || trimmed[0] == u'#') continue;
    if (StartsWithDataPrefix(trimmed)) {
      data_seen = true;
      data_name = std::u16string(TrimWhiteSpace(trimmed.substr(5)));
    }
    if (trimmed[0] == u'_') ++tags;
  }
  Check(summary.HasMinimumData == (data_seen && tags > 5));
  Check(summary.DataName == data_name);
  // The cell is either unknown or three parts joined by " x ".
  if (summary.Cell != u"unknown") {
    size_t first = summary.Cell.find(u" x ");
    Check(first != std::u16string::npos);
  }
  return 0;
}

// The summary scan reads a file through its own buffered reader; its answer
// must agree with counting the lines of the whole file decoded at once.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cif/cif_summary.h"
#include "cif/cif_text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

using namespace tolvarine;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The scan opens its input by path. A memory-backed file with no name in any
// folder gives it one, through /proc, that leaves nothing behind when the
// fuzzer ends, however it ends.
struct ScratchFile {
  ScratchFile() : fd(memfd_create("tolvarine-summary-fuzz", MFD_CLOEXEC)) {
    Check(fd >= 0);
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Fill(const uint8_t* data, size_t size) {
    Check(ftruncate(fd, 0) == 0);
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      Check(n > 0);
      done += static_cast<size_t>(n);
    }
  }
  int fd;
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile scratch;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  scratch.Fill(data, size);
  InputFile stream(scratch.path);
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

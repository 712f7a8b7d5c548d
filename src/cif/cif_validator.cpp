#include "cif/cif_validator.h"

#include <exception>

#include "cif/cif_content_scan.h"
#include "platform/files.h"
#include "platform/line_reader.h"
#include "platform/text.h"

namespace tolvarine {

namespace {

constexpr size_t kReadPieceBytes = 65536;

std::u16string SizeSentence() {
  return u"File exceeds the limit of " + Utf8ToUtf16(std::to_string(CifValidator::MaxFileSizeMb)) +
         u" MB.";
}

// The input as the rules may read it: no more of it than the size limit
// allows, however it grows while it is read.
void LimitToMaxSize(InputFile& file) { file.SetReadLimit(CifValidator::MaxFileSizeBytes); }

// Reads and decodes the whole file piece by piece, so that only the decoded
// text is held, never a second copy of up to 10 MiB of bytes. A text has no
// more code units than the file has bytes, so the one reservation suffices
// unless the file has grown since its size was taken.
std::u16string ReadWholeText(const std::string& path, std::uintmax_t expected_size) {
  InputFile file(path);
  LimitToMaxSize(file);
  StreamTextDecoder decoder;
  std::u16string text;
  text.reserve(static_cast<size_t>(expected_size));
  char buffer[kReadPieceBytes];
  for (size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
    decoder.Decode(std::string_view(buffer, n), text);
  }
  decoder.Finish(text);
  return text;
}

// Reads the whole file and applies the content rules to each decoded piece
// as it comes, so that no more than one piece of text is ever held.
void ScanWholeFile(const std::string& path, CifContentScan& scan) {
  InputFile file(path);
  LimitToMaxSize(file);
  StreamTextDecoder decoder;
  std::u16string piece;
  char buffer[kReadPieceBytes];
  for (size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
    // Once the answer is settled the rest is read all the same, undecoded:
    // a file that cannot be read to its end is refused as unreadable.
    if (scan.IsSettled()) continue;
    piece.clear();
    decoder.Decode(std::string_view(buffer, n), piece);
    scan.Feed(piece);
  }
  piece.clear();
  decoder.Finish(piece);
  scan.Feed(piece);
}

}  // namespace

bool CifValidator::ValidateFile(const std::string& path, std::u16string& error, bool strict) {
  error.clear();
  if (!FileExists(path)) {
    error = u"No file.";
    return false;
  }
  const std::uintmax_t size = FileLength(path);
  if (size == 0) {
    error = u"File is empty.";
    return false;
  }
  if (size > MaxFileSizeBytes) {
    error = SizeSentence();
    return false;
  }
  // Only the strict check needs the whole text at once; the other rules are
  // settled while the file is read.
  std::u16string text;
  CifContentScan scan;
  try {
    if (strict) {
      text = ReadWholeText(path, size);
    } else {
      ScanWholeFile(path, scan);
    }
  } catch (const ReadLimitExceeded&) {
    // It has grown past the limit since its size was taken.
    error = SizeSentence();
    return false;
  } catch (const std::exception& failure) {
    error = u"Cannot read file: " + Utf8ToUtf16(failure.what());
    return false;
  }
  if (strict) return ValidateContent(text, error, strict);
  error = scan.FirstFailure();
  return error.empty();
}

bool CifValidator::ValidateContent(std::u16string_view text, std::u16string& error,
                                   bool strict) {
  error.clear();
  CifContentScan scan;
  scan.Feed(text);
  error = scan.FirstFailure();
  if (!error.empty()) return false;
  if (strict && !ValidateStrictCifStructure(text, error)) return false;
  return true;
}

bool CifValidator::ContainsBinaryData(std::u16string_view text) {
  CifContentScan scan;
  scan.Feed(text);
  return scan.ContainsBinaryData();
}

bool CifValidator::ContainsSuspiciouslyLongLines(std::u16string_view text) {
  CifContentScan scan;
  scan.Feed(text);
  return scan.ContainsSuspiciouslyLongLines();
}

bool CifValidator::LooksLikeCif(std::u16string_view text) {
  CifContentScan scan;
  scan.Feed(text);
  return scan.LooksLikeCif();
}

}  // namespace tolvarine

#include "cif/cif_validator.h"

#include <exception>

#include "platform/files.h"
#include "platform/line_reader.h"
#include "platform/text.h"

namespace tolvarine {

namespace {

constexpr std::uintmax_t kMaxFileSizeBytes =
    static_cast<std::uintmax_t>(CifValidator::MaxFileSizeMb) * 1024 * 1024;

// Reads and decodes the whole file piece by piece, so that only the decoded
// text is held, never a second copy of up to 10 MiB of bytes. A text has no
// more code units than the file has bytes, so the one reservation suffices
// unless the file has grown since its size was taken.
std::u16string ReadWholeText(const std::string& path, std::uintmax_t expected_size) {
  InputFile file(path);
  StreamTextDecoder decoder;
  std::u16string text;
  text.reserve(static_cast<size_t>(expected_size));
  char buffer[65536];
  for (size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
    decoder.Decode(std::string_view(buffer, n), text);
  }
  decoder.Finish(text);
  return text;
}

bool IsBlankText(std::u16string_view text) {
  for (char16_t c : text) {
    if (!IsCifWhiteSpace(c)) return false;
  }
  return true;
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
  if (size > kMaxFileSizeBytes) {
    error = u"File exceeds the limit of " + Utf8ToUtf16(std::to_string(MaxFileSizeMb)) + u" MB.";
    return false;
  }
  std::u16string text;
  try {
    text = ReadWholeText(path, size);
  } catch (const std::exception& failure) {
    error = u"Cannot read file: " + Utf8ToUtf16(failure.what());
    return false;
  }
  return ValidateContent(text, error, strict);
}

bool CifValidator::ValidateContent(std::u16string_view text, std::u16string& error,
                                   bool strict) {
  error.clear();
  if (IsBlankText(text)) {
    error = u"File is empty.";
    return false;
  }
  if (ContainsBinaryData(text)) {
    error = u"File contains binary data.";
    return false;
  }
  if (ContainsSuspiciouslyLongLines(text)) {
    error = u"File contains suspiciously long lines.";
    return false;
  }
  if (!LooksLikeCif(text)) {
    error = u"File does not match the basic CIF structure.";
    return false;
  }
  if (strict && !ValidateStrictCifStructure(text, error)) return false;
  return true;
}

bool CifValidator::ContainsBinaryData(std::u16string_view text) {
  for (char16_t c : text) {
    if (c < 0x20) {
      if (c != u'\t' && c != u'\n' && c != u'\r') return true;
    } else if (c >= 0x7F && c <= 0x9F) {
      return true;
    }
  }
  return false;
}

bool CifValidator::ContainsSuspiciouslyLongLines(std::u16string_view text) {
  TextLines lines(text);
  std::u16string_view line;
  while (lines.Next(&line)) {
    if (line.size() > static_cast<size_t>(MaxLineLength)) return true;
  }
  return false;
}

bool CifValidator::LooksLikeCif(std::u16string_view text) {
  bool data_line_seen = false;
  bool tag_line_seen = false;
  TextLines lines(text);
  std::u16string_view line;
  while (lines.Next(&line)) {
    std::u16string_view trimmed = TrimWhiteSpace(line);
    if (trimmed.empty() || trimmed[0] == u'#') continue;
    if (StartsWithDataPrefix(trimmed)) data_line_seen = true;
    if (trimmed[0] == u'_') tag_line_seen = true;
    if (data_line_seen && tag_line_seen) return true;
  }
  return false;
}

}  // namespace tolvarine

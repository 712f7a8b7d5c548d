#ifndef TOLVARINE_CIF_CIF_VALIDATOR_H_
#define TOLVARINE_CIF_CIF_VALIDATOR_H_

// Decides whether an input CIF file is acceptable before any work starts.
// Each check answers yes or no; the validating ones hand back, on no, one
// sentence that names the first rule that failed. Nothing here writes to the
// console or keeps state between calls.

#include <cstdint>
#include <string>
#include <string_view>

#include "cif/cif_text.h"

namespace tolvarine {

class CifValidator {
 public:
  CifValidator() = delete;

  // Largest accepted file size in mebibytes (10485760 bytes).
  static constexpr int MaxFileSizeMb = 10;
  static constexpr std::uintmax_t MaxFileSizeBytes = std::uintmax_t{MaxFileSizeMb} * 1024 * 1024;
  // Longest accepted line in UTF-16 code units, line end excluded.
  static constexpr int MaxLineLength = 100000;
  // Most lines and tags that the strict check accepts.
  static constexpr int MaxLines = 100000;
  static constexpr int MaxTags = 50000;

  // Checks the file at `path` (existence, size, readability) and then its
  // decoded text by the rules of ValidateContent. `error` is emptied first and holds one
  // sentence on no. A failure to read the file becomes the "Cannot read file: "
  // sentence; only a failure to query the size of a file that exists escapes
  // as an exception.
  static bool ValidateFile(const std::string& path, std::u16string& error, bool strict);

  // The content rules alone, ending with ValidateStrictCifStructure when
  // `strict` is set.
  static bool ValidateContent(std::u16string_view text, std::u16string& error, bool strict);

  // True at the first control character other than TAB, LF and CR.
  static bool ContainsBinaryData(std::u16string_view text);

  // True when a line is longer than MaxLineLength.
  static bool ContainsSuspiciouslyLongLines(std::u16string_view text);

  // True when both a data block line and a tag line occur, in either order.
  static bool LooksLikeCif(std::u16string_view text);

  // The strict structure check: first block, text fields, tag names, loop
  // headers and the line and tag limits. `error` is emptied first and holds
  // one sentence on no.
  static bool ValidateStrictCifStructure(std::u16string_view text, std::u16string& error);

  // Reads the header of a loop from `reader`, positioned just after its
  // "loop_" line, up to and including the first line that is neither blank, a
  // comment nor a tag. A line that opens or closes a semicolon text field is
  // put back for the caller, which tracks text fields. No when the header
  // holds no tag, with the sentence in `error`.
  static bool ValidateLoopBlock(TextLines& reader, std::u16string& error);
};

}  // namespace tolvarine

#endif  // TOLVARINE_CIF_CIF_VALIDATOR_H_

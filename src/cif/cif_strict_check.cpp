// The strict structure check of CifValidator: one pass over the lines, with
// the loop header step reading on from the same position.

#include <cstdint>

#include "cif/cif_tag_regex.h"
#include "cif/cif_text.h"
#include "cif/cif_validator.h"

namespace tolvarine {

namespace {

// "loop_" and nothing else, its letters in any ASCII case.
bool IsLoopKeyword(std::u16string_view trimmed) {
  static constexpr char16_t kLetters[] = u"loop";
  if (trimmed.size() != 5 || trimmed[4] != u'_') return false;
  for (size_t i = 0; i < 4; ++i) {
    char16_t c = trimmed[i];
    if (c > 0x7F || (c | 0x20) != kLetters[i]) return false;
  }
  return true;
}

// A semicolon in the first column opens or closes a text field; after
// leading blanks it does not.
bool IsTextFieldDelimiter(std::u16string_view line) { return !line.empty() && line[0] == u';'; }

// The tag of a tag line ends at the first blank or TAB; other white space,
// such as a no-break space, stays part of it.
std::u16string_view TagOf(std::u16string_view trimmed) {
  size_t end = trimmed.find_first_of(u" \t");
  return end == std::u16string_view::npos ? trimmed : trimmed.substr(0, end);
}

}  // namespace

bool CifValidator::ValidateStrictCifStructure(std::u16string_view text, std::u16string& error) {
  error.clear();
  int32_t line_count = 0;
  int32_t tag_count = 0;
  bool first_block_seen = false;
  bool in_text_field = false;
  TextLines reader(text);
  std::u16string_view line;
  while (reader.Next(&line)) {
    if (++line_count > MaxLines) {
      error = u"Too many lines.";
      return false;
    }
    std::u16string_view trimmed = TrimWhiteSpace(line);
    if (!in_text_field && (trimmed.empty() || trimmed[0] == u'#')) continue;
    if (!first_block_seen) {
      first_block_seen = true;
      if (!StartsWithDataPrefix(trimmed)) {
        error = u"The first CIF block must start with data_.";
        return false;
      }
      continue;
    }
    if (IsTextFieldDelimiter(line)) {
      in_text_field = !in_text_field;
      continue;
    }
    if (in_text_field) continue;
    if (trimmed[0] == u'_') {
      std::u16string_view tag = TagOf(trimmed);
      if (!CifTagRegex().IsMatch(tag)) {
        error = u"Invalid CIF tag: ";
        error.append(tag);
        return false;
      }
      if (++tag_count > MaxTags) {
        error = u"Too many CIF tags.";
        return false;
      }
    }
    if (IsLoopKeyword(trimmed) && !ValidateLoopBlock(reader, error)) return false;
  }
  if (in_text_field) {
    error = u"Unclosed multiline block ';'.";
    return false;
  }
  return true;
}

bool CifValidator::ValidateLoopBlock(TextLines& reader, std::u16string& error) {
  error.clear();
  bool tags_found = false;
  std::u16string_view line;
  while (reader.Next(&line)) {
    if (IsTextFieldDelimiter(line)) {
      // A loop whose first value is a text field: the main pass must see the
      // opening ";" itself, or it would take the closing one for an opening.
      reader.PutBack();
      break;
    }
    std::u16string_view trimmed = TrimWhiteSpace(line);
    if (trimmed.empty() || trimmed[0] == u'#') continue;
    if (trimmed[0] == u'_') {
      tags_found = true;
      continue;
    }
    break;  // the first value line ends the header and is not looked at again
  }
  if (tags_found) return true;
  error = u"loop_ block does not contain any tags.";
  return false;
}

}  // namespace tolvarine

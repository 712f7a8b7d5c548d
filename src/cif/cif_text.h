#ifndef TOLVARINE_CIF_CIF_TEXT_H_
#define TOLVARINE_CIF_CIF_TEXT_H_

// How the CIF checks and the summary see a decoded text: lines, white space
// and the data block prefix. Every check uses these, so that they agree on
// where a line ends and what counts as blank.

#include <cstddef>
#include <string_view>

#include "platform/line_reader.h"

namespace tolvarine {

bool IsCifWhiteSpaceAbove0x84(char16_t c);

// True for the characters with the Unicode White_Space property (all of them
// lie in the Basic Multilingual Plane). The rare ones above U+0084 are tested
// out of line, so that the loops that trim lines stay small enough to inline.
inline bool IsCifWhiteSpace(char16_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c >= 0x85 && IsCifWhiteSpaceAbove0x84(c);
}

// `text` without white space at either end.
inline std::u16string_view TrimWhiteSpace(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsCifWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsCifWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// True when `trimmed` is at least five code units long and begins with
// "data_": the four letters in any ASCII case, the fifth exactly "_".
inline bool StartsWithDataPrefix(std::u16string_view trimmed) {
  // Setting bit 0x20 folds an ASCII capital to its small letter; the only
  // other code units it maps onto 'd', 'a' or 't' are those small letters.
  return trimmed.size() >= 5 && (trimmed[0] | 0x20) == u'd' && (trimmed[1] | 0x20) == u'a' &&
         (trimmed[2] | 0x20) == u't' && (trimmed[3] | 0x20) == u'a' && trimmed[4] == u'_';
}

// Cuts a text into lines without copying it. A line ends at CR, LF or CR LF
// (one line end); line ends are not part of the line; text after the last
// line end is a line only when it is not empty, so an empty text has none.
class TextLines {
 public:
  explicit TextLines(std::u16string_view text) : text_(text) {}

  // Hands out the next line (a view into the text); false when none is left.
  bool Next(std::u16string_view* line) {
    previous_ = position_;
    const size_t size = text_.size();
    if (position_ >= size) return false;
    size_t end = FindLineEnd(text_, position_);
    *line = text_.substr(position_, end - position_);
    if (end < size) {
      end += (text_[end] == u'\r' && end + 1 < size && text_[end + 1] == u'\n') ? 2 : 1;
    }
    position_ = end;
    return true;
  }

  // Steps back before the line that the last Next handed out, so that the
  // next call hands it out again. Only one step back is kept.
  void PutBack() { position_ = previous_; }

 private:
  std::u16string_view text_;
  size_t position_ = 0;
  size_t previous_ = 0;
};

}  // namespace tolvarine

#endif  // TOLVARINE_CIF_CIF_TEXT_H_

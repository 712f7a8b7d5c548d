#include "cif/cif_text.h"

namespace tolvarine {

std::u16string_view TrimWhiteSpace(std::u16string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsCifWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsCifWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool StartsWithDataPrefix(std::u16string_view trimmed) {
  if (trimmed.size() < 5 || trimmed[4] != u'_') return false;
  static constexpr char16_t kLetters[] = u"data";
  for (size_t i = 0; i < 4; ++i) {
    // Setting bit 0x20 folds an ASCII capital to its small letter; the only
    // other code units it maps onto 'd', 'a' or 't' are those small letters.
    char16_t c = trimmed[i];
    if (c > 0x7F || (c | 0x20) != kLetters[i]) return false;
  }
  return true;
}

bool TextLines::Next(std::u16string_view* line) {
  previous_ = position_;
  const size_t size = text_.size();
  if (position_ >= size) return false;
  const char16_t* data = text_.data();
  size_t end = position_;
  while (end < size && data[end] != u'\n' && data[end] != u'\r') ++end;
  *line = text_.substr(position_, end - position_);
  if (end < size) {
    end += (data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n') ? 2 : 1;
  }
  position_ = end;
  return true;
}

}  // namespace tolvarine

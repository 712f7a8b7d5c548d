#include "cif/cif_tag_regex.h"

namespace tolvarine {

namespace {

constexpr bool IsTagNameCharacter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'.' || c == u'-';
}

}  // namespace

bool CifTagPattern::IsMatch(std::u16string_view tag) const {
  // A single line feed may end the text, as "$" allows in the usual notation.
  if (!tag.empty() && tag.back() == u'\n') tag.remove_suffix(1);
  if (tag.size() < 2 || tag[0] != u'_') return false;
  for (size_t i = 1; i < tag.size(); ++i) {
    if (!IsTagNameCharacter(tag[i])) return false;
  }
  return true;
}

const CifTagPattern& CifTagRegex() {
  static const CifTagPattern pattern;
  return pattern;
}

}  // namespace tolvarine

/*
 * Checks that CifTagRegex hands out one shared CifTagPattern, and that IsMatch accepts these texts
 * only when the whole text is an underscore followed by one or more ASCII letters, digits, '_',
 * '.' or '-'. A single line feed may end the text, but any other character fails it, including
 * non-ASCII letters.
 */
#include "cif/cif_tag_regex.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace tolvarine {
namespace {

struct TagCase {
  std::u16string tag;
  bool matches;
};

TEST(CifTagRegexTest, WholeTextMustHaveTheTagForm) {
  static const TagCase kCases[] = {
      {u"_a", true},
      {u"_cell_length_a", true},
      {u"_chemical_formula_sum", true},
      {u"_refln.index_h", true},
      {u"_Z-9._", true},
      {u"__", true},
      {u"_a\n", true},  // one line feed may end the text
      {u"", false},
      {u"_", false},
      {u"_\n", false},
      {u"_a\n\n", false},
      {u"_a\r", false},
      {u"\n", false},
      {u"a_b", false},
      {u" _a", false},
      {u"_a ", false},
      {u"_a b", false},
      {u"_a(1)", false},
      {u"_a[1]", false},
      {u"_refine_ls_shift/su_max", false},
      {u"_a'b", false},
      {u"_a\u00A0b", false},
      {u"_\u00E9", false},
      {u"_\uFF41", false},  // fullwidth a
      {u"_a\U0001D41A", false},
      {u"_" + std::u16string(100000, u'a'), true},
      {u"_" + std::u16string(100000, u'a') + u"!", false},
  };
  const CifTagPattern& pattern = CifTagRegex();
  // A second call must return the very same object.
  EXPECT_EQ(&pattern, &CifTagRegex());
  for (const TagCase& c : kCases) {
    // Only the first 40 units are printed, so that failures on the 100001-unit tags stay readable.
    EXPECT_EQ(pattern.IsMatch(c.tag), c.matches) << "tag: " << Utf16ToUtf8(c.tag.substr(0, 40));
  }
}

}  // namespace
}  // namespace tolvarine

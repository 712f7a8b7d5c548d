#ifndef TOLVARINE_CIF_CIF_TAG_REGEX_H_
#define TOLVARINE_CIF_CIF_TAG_REGEX_H_

// The form a CIF tag name must have: "_" followed by one or more ASCII
// letters, digits, "_", "." or "-", optionally ended by a single line feed.

#include <string_view>

namespace tolvarine {

class CifTagPattern {
 public:
  // One left-to-right pass over `tag`, comparing code units only (no case
  // folding, no dependence on regional settings), so its cost and stack use
  // do not grow with anything but the length.
  bool IsMatch(std::u16string_view tag) const;
};

// The one shared matcher, created at its first use; safe to use from several
// threads at once.
const CifTagPattern& CifTagRegex();

}  // namespace tolvarine

#endif  // TOLVARINE_CIF_CIF_TAG_REGEX_H_

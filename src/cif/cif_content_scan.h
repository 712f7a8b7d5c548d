#ifndef TOLVARINE_CIF_CIF_CONTENT_SCAN_H_
#define TOLVARINE_CIF_CIF_CONTENT_SCAN_H_

// The validator's content rules, worked out in one pass over a text that may
// arrive in pieces, so that a file can be judged while it is read instead of
// after all of it has been decoded into memory.

#include <cstddef>
#include <string_view>

namespace tolvarine {

class CifContentScan {
 public:
  // Scans the next piece of the text. The pieces may be cut anywhere, also
  // between a CR and its LF or between the two halves of a surrogate pair;
  // every answer below is the one the whole text would give.
  void Feed(std::u16string_view piece);

  // The answers for the text fed so far.
  bool IsBlank() const { return !state_.non_blank; }
  bool ContainsBinaryData() const { return state_.binary; }
  bool ContainsSuspiciouslyLongLines() const { return state_.long_line; }
  bool LooksLikeCif() const { return state_.data_line_seen && state_.tag_line_seen; }

  // The sentence of the first content rule that fails, in the validator's
  // order, or the empty text when all of them pass.
  std::u16string_view FirstFailure() const;

  // True when no further text can change FirstFailure.
  bool IsSettled() const { return state_.binary && state_.non_blank; }

 private:
  // How far the start of the current line has been judged.
  enum class Head {
    kLeadingSpace,  // only white space so far
    kDataPrefix,    // the trimmed line begins with the first prefix_matched units of "data_"
    kJudged,        // nothing more to learn from this line's start
  };

  struct State {
    bool non_blank = false;
    bool binary = false;
    bool long_line = false;
    bool data_line_seen = false;
    bool tag_line_seen = false;
    size_t line_length = 0;
    Head head = Head::kLeadingSpace;
    size_t prefix_matched = 0;
  };

  static void AddToLine(State& state, size_t units);
  static void EndLine(State& state);
  static size_t FeedDataPrefix(State& state, std::u16string_view piece, size_t i);

  State state_;
};

}  // namespace tolvarine

#endif  // TOLVARINE_CIF_CIF_CONTENT_SCAN_H_

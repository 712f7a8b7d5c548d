#include "cif/cif_content_scan.h"

#include "cif/cif_text.h"
#include "cif/cif_validator.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvarine {

namespace {

constexpr size_t kMaxLineLength = static_cast<size_t>(CifValidator::MaxLineLength);
constexpr size_t kDataPrefixLength = 5;

// Control characters: U+0000 to U+001F and U+007F to U+009F.
constexpr bool IsControl(char16_t c) {
  return c < 0x20 || static_cast<char16_t>(c - 0x7F) <= 0x20;
}

// The position of the first control character (the allowed TAB, LF and CR
// included) in `text` at or after `from`, or text.size() when there is none.
// Past the start of a line these are the only code units that matter, so
// the runs between them are skipped eight at a time.
size_t FindControl(std::u16string_view text, size_t from) {
  const char16_t* data = text.data();
  const size_t size = text.size();
  // Short lines are settled here without setting up the blocks.
  for (size_t end = from + 4 < size ? from + 4 : size; from < end; ++from) {
    if (IsControl(data[from])) return from;
  }
  size_t i = from;
#if defined(__SSE2__)
  // SSE2 compares 16-bit units as signed numbers only; saturating
  // subtraction gives the unsigned tests: a unit is at most 0x1F when
  // subtracting 0x1F leaves 0, and lies in 0x7F..0x9F when, moved down by
  // 0x7F, subtracting 0x20 leaves 0.
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_blank = _mm_set1_epi16(0x1F);
  const __m128i delete_character = _mm_set1_epi16(0x7F);
  const __m128i c1_span = _mm_set1_epi16(0x20);
  for (; i + 8 <= size; i += 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i c0 = _mm_cmpeq_epi16(_mm_subs_epu16(units, below_blank), zero);
    __m128i c1 = _mm_cmpeq_epi16(
        _mm_subs_epu16(_mm_sub_epi16(units, delete_character), c1_span), zero);
    int mask = _mm_movemask_epi8(_mm_or_si128(c0, c1));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  while (i < size && !IsControl(data[i])) ++i;
  return i;
}

constexpr bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }

// The end of the run of line ends that begins at `from`. A CR and an LF each
// end a line: the empty lines this counts between the two halves of a CR LF
// are blank, so they change no answer, and neither do the other empty lines
// of the run.
size_t SkipLineEnds(const char16_t* data, size_t from, size_t size) {
  while (from < size && IsLineEnd(data[from])) ++from;
  return from;
}

// True when `c` may stand at `position` (0 to 4) of "data_" at the start of
// a trimmed line; see StartsWithDataPrefix.
bool MatchesDataPrefix(char16_t c, size_t position) {
  static constexpr char16_t kLetters[] = u"data";
  if (position == 4) return c == u'_';
  return c <= 0x7F && (c | 0x20) == kLetters[position];
}

}  // namespace

void CifContentScan::AddToLine(State& state, size_t units) {
  state.line_length += units;
  if (state.line_length > kMaxLineLength) state.long_line = true;
}

void CifContentScan::EndLine(State& state) {
  state.line_length = 0;
  // Once a data line and a tag line have been seen, the starts of lines
  // decide nothing any more.
  state.head = state.data_line_seen && state.tag_line_seen ? Head::kJudged : Head::kLeadingSpace;
}

void CifContentScan::Feed(std::u16string_view piece) {
  // Worked on in a local copy, which the compiler can keep in registers:
  // files may hold millions of lines of a few characters.
  State state = state_;
  const char16_t* data = piece.data();
  const size_t size = piece.size();
  size_t i = 0;
  while (i < size) {
    if (state.head == Head::kLeadingSpace) {
      char16_t c = data[i];
      if (IsLineEnd(c)) {
        i = SkipLineEnds(data, i, size);
        EndLine(state);
        continue;
      }
      if (IsCifWhiteSpace(c)) {
        AddToLine(state, 1);
        if (c != u'\t' && IsControl(c)) state.binary = true;
        ++i;
        continue;
      }
      // The first character of the trimmed line: judge the line by looking
      // ahead, and leave the units to the loop below.
      state.non_blank = true;
      state.head = Head::kJudged;
      if (c == u'_') {
        state.tag_line_seen = true;
      } else if (size - i >= kDataPrefixLength) {
        if (StartsWithDataPrefix(piece.substr(i, kDataPrefixLength))) state.data_line_seen = true;
      } else if (MatchesDataPrefix(c, 0)) {
        state.head = Head::kDataPrefix;  // the prefix may run on into the next piece
        state.prefix_matched = 0;
      }
    }
    if (state.head == Head::kDataPrefix) {
      i = FeedDataPrefix(state, piece, i);
      continue;
    }
    size_t next = FindControl(piece, i);
    AddToLine(state, next - i);
    if (next == size) break;
    char16_t c = data[next];
    if (IsLineEnd(c)) {
      i = SkipLineEnds(data, next, size);
      EndLine(state);
    } else {
      i = next + 1;
      AddToLine(state, 1);
      if (c != u'\t') state.binary = true;
    }
  }
  state_ = state;
}

// Matches "data_" unit by unit where it may be cut by the end of a piece;
// returns where the match ended.
size_t CifContentScan::FeedDataPrefix(State& state, std::u16string_view piece, size_t i) {
  for (; i < piece.size() && state.head == Head::kDataPrefix; ++i) {
    char16_t c = piece[i];
    if (IsLineEnd(c)) {
      EndLine(state);
      continue;
    }
    AddToLine(state, 1);
    if (c != u'\t' && IsControl(c)) state.binary = true;
    if (!MatchesDataPrefix(c, state.prefix_matched)) {
      state.head = Head::kJudged;
    } else if (++state.prefix_matched == kDataPrefixLength) {
      state.data_line_seen = true;
      state.head = Head::kJudged;
    }
  }
  return i;
}

std::u16string_view CifContentScan::FirstFailure() const {
  if (IsBlank()) return u"File is empty.";
  if (ContainsBinaryData()) return u"File contains binary data.";
  if (ContainsSuspiciouslyLongLines()) return u"File contains suspiciously long lines.";
  if (!LooksLikeCif()) return u"File does not match the basic CIF structure.";
  return {};
}

}  // namespace tolvarine

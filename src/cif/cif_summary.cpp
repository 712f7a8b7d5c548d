#include "cif/cif_summary.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

#include "cif/cif_text.h"
#include "cif/cif_validator.h"
#include "platform/files.h"
#include "platform/line_reader.h"
#include "platform/text.h"

namespace tolvarine {

namespace {

constexpr std::u16string_view kCellLengthA = u"_cell_length_a";
constexpr std::u16string_view kCellLengthB = u"_cell_length_b";
constexpr std::u16string_view kCellLengthC = u"_cell_length_c";
constexpr std::u16string_view kFormulaSum = u"_chemical_formula_sum";

std::u16string_view StripEnds(std::u16string_view text, std::u16string_view characters) {
  size_t begin = text.find_first_not_of(characters);
  if (begin == std::u16string_view::npos) return {};
  size_t end = text.find_last_not_of(characters);
  return text.substr(begin, end - begin + 1);
}

// The part of `text` from `from` up to the next white space, and where the
// part after it may begin.
std::u16string_view NextPart(std::u16string_view text, size_t* from) {
  size_t begin = *from;
  while (begin < text.size() && IsCifWhiteSpace(text[begin])) ++begin;
  size_t end = begin;
  while (end < text.size() && !IsCifWhiteSpace(text[end])) ++end;
  *from = end;
  return text.substr(begin, end - begin);
}

class SummaryScan {
 public:
  void Line(std::u16string_view line);
  CifSummary Finish();

 private:
  void DataLine(std::u16string_view trimmed);
  void TagValue(std::u16string_view trimmed);

  CifSummary summary_;
  int32_t tag_count_ = 0;
  bool data_line_seen_ = false;
  std::optional<std::u16string> a_;
  std::optional<std::u16string> b_;
  std::optional<std::u16string> c_;
};

inline void SummaryScan::Line(std::u16string_view line) {
  // Only data lines and tag lines matter, and their first character tells
  // them apart; most lines are neither and are done with at that character.
  size_t begin = 0;
  while (begin < line.size() && IsCifWhiteSpace(line[begin])) ++begin;
  if (begin == line.size()) return;
  const char16_t first = line[begin];
  if (first == u'_') {
    if (tag_count_ < std::numeric_limits<int32_t>::max()) ++tag_count_;
    // Lower-casing keeps the length, so only tags as long as a known key can
    // match one; the rest need not be looked at any further.
    size_t tag_end = begin + 1;
    while (tag_end < line.size() && !IsCifWhiteSpace(line[tag_end])) ++tag_end;
    const size_t tag_length = tag_end - begin;
    if (tag_length == kCellLengthA.size() || tag_length == kFormulaSum.size()) {
      TagValue(TrimWhiteSpace(line.substr(begin)));
    }
  } else if ((first | 0x20) == u'd') {
    DataLine(TrimWhiteSpace(line.substr(begin)));
  }
}

void SummaryScan::DataLine(std::u16string_view trimmed) {
  if (!StartsWithDataPrefix(trimmed)) return;
  data_line_seen_ = true;
  summary_.DataName = TrimWhiteSpace(trimmed.substr(5));
}

// A tag line whose tag may be one of the keys: takes the value when the key
// is one.
void SummaryScan::TagValue(std::u16string_view trimmed) {
  size_t from = 0;
  std::u16string_view tag = NextPart(trimmed, &from);
  std::u16string_view second = NextPart(trimmed, &from);
  if (second.empty()) return;
  std::u16string key = SimpleLowerCase(tag);
  std::u16string_view value = StripEnds(second, u"'\"");
  if (key == kCellLengthA) {
    a_ = value;
  } else if (key == kCellLengthB) {
    b_ = value;
  } else if (key == kCellLengthC) {
    c_ = value;
  } else if (key == kFormulaSum) {
    // Everything after the tag, comments included; only blanks and
    // apostrophes come off its ends, so double quotes and a TAB stay.
    summary_.Formula = StripEnds(trimmed.substr(kFormulaSum.size()), u" '");
  }
}

CifSummary SummaryScan::Finish() {
  summary_.HasMinimumData = data_line_seen_ && tag_count_ > 5;
  if (a_ && b_ && c_) summary_.Cell = *a_ + u" x " + *b_ + u" x " + *c_;
  return std::move(summary_);
}

CifSummary Scan(InputFile& stream) {
  LineReader reader(stream);  // from here on the stream is closed on every path
  // The validator allowed no more than this; a file that has grown since is
  // not read past it, and the scan fails.
  stream.SetReadLimit(CifValidator::MaxFileSizeBytes);
  SummaryScan scan;
  // An empty line is blank, so it would be skipped anyway.
  reader.ForEachNonEmptyLine([&scan](std::u16string_view line) { scan.Line(line); });
  reader.Close();
  return scan.Finish();
}

}  // namespace

std::future<CifSummary> CifSummary::QuickAnalyzeCifAsync(InputFile& stream) {
  // The scan reads with plain blocking reads and its caller waits at once, so
  // it runs on the calling thread; the future carries its result or failure.
  std::promise<CifSummary> promise;
  std::future<CifSummary> result = promise.get_future();
  try {
    promise.set_value(Scan(stream));
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  return result;
}

}  // namespace tolvarine

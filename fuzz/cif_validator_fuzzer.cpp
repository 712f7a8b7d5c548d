// The content rules with the strict check on: the answer and the sentence
// agree with each other and with the single rules, and the sentence is always
// one of the validator's own.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cif/cif_content_scan.h"
#include "cif/cif_tag_regex.h"
#include "cif/cif_validator.h"
#include "platform/text.h"

namespace {

using tolvarine::CifValidator;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsFixedSentence(const std::u16string& error) {
  static const char16_t* const kSentences[] = {
      u"File is empty.",
      u"File contains binary data.",
      u"File contains suspiciously long lines.",
      u"File does not match the basic CIF structure.",
      u"Too many lines.",
      u"The first CIF block must start with data_.",
      u"Too many CIF tags.",
      u"loop_ block does not contain any tags.",
      u"Unclosed multiline block ';'.",
  };
  for (const char16_t* sentence : kSentences) {
    if (error == sentence) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = tolvarine::DecodeText(
      std::string_view(reinterpret_cast<const char*>(data), size), tolvarine::Encoding::kUtf8);

  std::u16string error = u"left over";
  bool strict_ok = CifValidator::ValidateContent(text, error, /*strict=*/true);
  std::u16string basic_error = u"left over";
  bool basic_ok = CifValidator::ValidateContent(text, basic_error, /*strict=*/false);

  Check(strict_ok == error.empty());
  Check(basic_ok == basic_error.empty());
  // The strict check only adds rules after the basic ones.
  if (strict_ok) Check(basic_ok);
  if (!basic_ok) Check(error == basic_error);
  if (basic_ok) {
    Check(!CifValidator::ContainsBinaryData(text));
    Check(!CifValidator::ContainsSuspiciouslyLongLines(text));
    Check(CifValidator::LooksLikeCif(text));
  }
  // Judging the text while it arrives in pieces (as a file is read) gives the
  // answer of the whole text, wherever the pieces are cut.
  tolvarine::CifContentScan pieces;
  std::u16string_view rest = text;
  for (size_t cut = 1; !rest.empty(); cut = cut % 7 + 1 + (size % 3)) {
    size_t take = std::min(cut, rest.size());
    pieces.Feed(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  Check(std::u16string(pieces.FirstFailure()) == basic_error);

  if (!error.empty() && !IsFixedSentence(error)) {
    // The one sentence that carries text: the tag that does not match.
    static constexpr std::u16string_view kPrefix = u"Invalid CIF tag: ";
    Check(error.compare(0, kPrefix.size(), kPrefix) == 0);
    std::u16string tag = error.substr(kPrefix.size());
    Check(!tag.empty() && tag[0] == u'_');
    Check(tag.find(u' ') == std::u16string::npos && tag.find(u'\t') == std::u16string::npos);
    Check(!tolvarine::CifTagRegex().IsMatch(tag));
  }
  return 0;
}

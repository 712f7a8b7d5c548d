/*
 * Reads the decoded text of the settings file, JSON with comments, into a new AppSettings record.
 * A Reader walks the text once, keeping a code-unit position and the count of objects and arrays
 * now open. ReadDocument accepts an object or null at the top. ReadObject stores the top-level
 * members whose keys match the key table through ReadField, which picks a reader by the member
 * pointer's type; SkipValue checks any other value against the grammar and discards it. Every
 * fault throws std::runtime_error through FailAt, which turns the position into a line and column,
 * so the record being filled is dropped.
 */
#include "settings/app_settings_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace tolvarine {

namespace {

// The field a key sets; the field's type decides how its value is read.
using FieldRef = std::variant<int32_t AppSettings::*, bool AppSettings::*, double AppSettings::*,
                              std::optional<WordList> AppSettings::*>;

// One settings key: the spelling matched against keys in the file, the same spelling as narrow
// text for messages, and the member it writes.
struct KeyRow {
  std::u16string_view key;
  std::string_view name;  // the same key, for messages
  FieldRef field;
};

// FindKey searches this table in order. A key given twice in the file is stored twice, so the
// later value wins.
const KeyRow kKeyTable[] = {
    {u"min_delay_sec", "min_delay_sec", &AppSettings::MinDelaySec},
    {u"max_delay_sec", "max_delay_sec", &AppSettings::MaxDelaySec},
    {u"emulate_errors", "emulate_errors", &AppSettings::EmulateErrors},
    {u"error_probability", "error_probability", &AppSettings::ErrorProbability},
    {u"atom_filtering_values", "atom_filtering_values", &AppSettings::AtomFilteringValues},
    {u"energy_calc_values", "energy_calc_values", &AppSettings::EnergyCalcValues},
    {u"power_user_mode_values", "power_user_mode_values", &AppSettings::PowerUserModeValues},
};

// Only A to Z move, by 32 code units; every other unit, non-ASCII letters included, comes back
// unchanged.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

// Only the ASCII letters match across case: a look-alike outside ASCII (the
// Kelvin sign for k) must not select a key.
bool KeyMatches(std::u16string_view key, std::u16string_view row_key) {
  // Folding keeps one unit per unit, so keys of different lengths in code units can never match.
  if (key.size() != row_key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (AsciiLower(key[i]) != AsciiLower(row_key[i])) return false;
  }
  return true;
}

// Returns a row of the static table, valid for the whole run, or null for a key that sets nothing;
// ReadObject then skips that key's value.
const KeyRow* FindKey(std::u16string_view key) {
  for (const KeyRow& row : kKeyTable) {
    if (KeyMatches(key, row.key)) return &row;
  }
  return nullptr;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The decimal exponent of the first significant digit of a valid JSON number
// with at least one non-zero digit: 0 for 1 to 9.99, -1 for 0.1 to 0.999, and
// so on. The written exponent is clamped, which cannot change the sign.
int64_t LeadingDigitExponent(std::string_view number) {
  // For 1.5e-3 the first digit is significant at index 0 with one integer digit, and the exponent
  // is -3, so the result is 1 - 1 - 0 - 3 = -3, matching 0.0015.
  size_t i = number[0] == '-' ? 1 : 0;
  int64_t integer_digits = 0;
  int64_t index = 0;
  int64_t first_significant = -1;
  bool in_fraction = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (!in_fraction) ++integer_digits;
    // index counts digits across both parts, so for 0.00012 the result is integer_digits 1 and
    // first_significant 4, giving 1 - 1 - 4 = -4, matching 1.2e-4.
    if (first_significant < 0 && number[i] != '0') first_significant = index;
    ++index;
  }
  int64_t exponent = 0;
  // The token passed the number grammar, so a sign or digit follows the e and number[i] stays in
  // range.
  if (i < number.size()) {
    ++i;
    bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    for (; i < number.size(); ++i) {
      // The bound keeps the product within int64_t for an exponent with any number of digits.
      exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), int64_t{1} << 40);
    }
    if (negative) exponent = -exponent;
  }
  return integer_digits - 1 - first_significant + exponent;
}

// The nearest double to a valid JSON number. A magnitude beyond the largest
// double reads as infinity and one below the smallest as zero, each with the
// number's sign.
double NearestDouble(std::string_view number) {
  double value = 0.0;
  std::from_chars_result result =
      std::from_chars(number.data(), number.data() + number.size(), value);
  // On success from_chars gives the value rounded to nearest. On result_out_of_range it leaves
  // value untouched, so the magnitude is chosen below. For example, 1e400 becomes infinity and
  // -1e-400 becomes negative zero.
  if (result.ec == std::errc()) return value;
  // Out of range: a number of at least 1 can only overflow, a smaller one can
  // only underflow.
  double magnitude =
      LeadingDigitExponent(number) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return number[0] == '-' ? -magnitude : magnitude;
}

// A Reader reads one document from a view it does not own, so the text must outlive it.
class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  // An object fills a fresh AppSettings, so a key missing from the file keeps its built-in value.
  // A top-level null leaves the result empty.
  std::optional<AppSettings> ReadDocument() {
    SkipSpaceAndComments();
    // Peek does no bounds check, so the end is tested first. A text that is empty, or holds only
    // whitespace and comments, fails here.
    if (AtEnd()) Fail("Expected an object or null, found the end of the text");
    std::optional<AppSettings> record;
    if (Peek() == u'{') {
      AppSettings settings;
      ReadObject(&settings);
      record = std::move(settings);
    } else if (Peek() == u'n') {
      ReadLiteral(u"null");
    } else {
      Fail("Expected an object or null as the top-level value");
    }
    SkipSpaceAndComments();
    // Anything after the top-level value other than whitespace and comments fails the whole read,
    // for example a second object or the x of "nullx".
    if (!AtEnd()) Fail("Unexpected text after the top-level value");
    return record;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Callers must test AtEnd first; Sees does that itself.
  char16_t Peek() const { return text_[pos_]; }
  bool Sees(char16_t c) const { return !AtEnd() && Peek() == c; }

  [[noreturn]] void FailAt(size_t at, std::string_view what) const {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      // CR LF is one line end; the LF ends the line.
      bool line_end = text_[i] == u'\n' ||
                      (text_[i] == u'\r' && (i + 1 >= text_.size() || text_[i + 1] != u'\n'));
      if (line_end) {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw std::runtime_error(std::string(what) + " at line " + std::to_string(line) + ", column " +
                             std::to_string(column) + ".");
  }
  [[noreturn]] void Fail(std::string_view what) const { FailAt(pos_, what); }

  void SkipWhitespace() {
    // Only the four JSON whitespace units are skipped. A no-break space outside a string stays in
    // place and fails at the next step as unexpected text.
    while (!AtEnd() && (Peek() == u' ' || Peek() == u'\t' || Peek() == u'\n' || Peek() == u'\r')) {
      ++pos_;
    }
  }

  // Loops so that whitespace and comments in any order are all consumed. A '/' followed by
  // anything else, or standing at the very end, fails at the slash.
  void SkipSpaceAndComments() {
    for (;;) {
      SkipWhitespace();
      if (!Sees(u'/')) return;
      size_t start = pos_;
      char16_t next = start + 1 < text_.size() ? text_[start + 1] : u'\0';
      if (next == u'/') {
        // A // comment ends before a CR or LF or at the end of the text. The line end itself is
        // left to SkipWhitespace.
        for (pos_ += 2; !AtEnd() && Peek() != u'\n' && Peek() != u'\r'; ++pos_) {
          if (Peek() == u'\u2028' || Peek() == u'\u2029') {
            Fail("A line or paragraph separator may not stand in a // comment");
          }
        }
      } else if (next == u'*') {
        size_t end = text_.find(u"*/", start + 2);
        if (end == std::u16string_view::npos) FailAt(start, "A /* comment has no end");
        pos_ = end + 2;
      } else {
        FailAt(start, "Unexpected '/' (a comment begins with // or /*)");
      }
    }
  }

  // Called with pos_ on a '{' or '['. The level is counted before stepping past the bracket, so
  // the 65th open level fails at that bracket. This bounds the recursion of SkipValue, ReadObject
  // and ReadArray. Each of their normal exits lowers depth_ again.
  void EnterNesting() {
    if (++depth_ > AppSettings::AppSettingsJsonContext::kMaxDepth) {
      Fail("Objects and arrays are nested deeper than " +
           std::to_string(AppSettings::AppSettingsJsonContext::kMaxDepth) + " levels");
    }
    ++pos_;
  }

  // Compares the exact lower-case spelling; substr shortens at the end of the text, so "Null" and
  // a truncated "nul" both fail. What follows the literal is not checked here.
  void ReadLiteral(std::u16string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
      Fail("Unknown literal (only true, false and null, in lower case)");
    }
    pos_ += word.size();
  }

  // Reads a string from its opening quote. With `whole_characters` every
  // surrogate must belong to a pair, as keys and list entries are kept as text.
  std::u16string ReadString(bool whole_characters) {
    // Steps over the opening quote that the caller has seen.
    ++pos_;
    std::u16string value;
    // Position of a high surrogate still waiting for its low half, or npos. It is kept as a
    // position so that the error points at the unpaired unit.
    size_t open_high_at = std::u16string_view::npos;
    for (;;) {
      if (AtEnd()) Fail("A string has no closing quotation mark");
      size_t at = pos_;
      char16_t c = Peek();
      if (c == u'"') {
        ++pos_;
        break;
      }
      if (c < 0x20) Fail("A control character in a string must be written as an escape");
      c = c == u'\\' ? ReadEscape() : text_[pos_++];
      if (whole_characters) {
        if (IsLowSurrogate(c)) {
          if (open_high_at == std::u16string_view::npos) {
            FailAt(at, "A surrogate in a string is not part of a valid pair");
          }
          open_high_at = std::u16string_view::npos;
        } else {
          // A high surrogate followed by anything but a low one fails at the high one, even when
          // the next unit is a second high surrogate.
          if (open_high_at != std::u16string_view::npos) {
            FailAt(open_high_at, "A surrogate in a string is not part of a valid pair");
          }
          if (IsHighSurrogate(c)) open_high_at = at;
        }
      }
      // Without whole_characters, lone surrogates are kept as they come; such strings are only
      // checked and then dropped.
      value.push_back(c);
    }
    // A high surrogate just before the closing quote is still open here.
    if (open_high_at != std::u16string_view::npos) {
      FailAt(open_high_at, "A surrogate in a string is not part of a valid pair");
    }
    return value;
  }

  // Called on the backslash. Returns one code unit and leaves pos_ after the escape. Faults point
  // at the backslash, except a backslash that ends the text.
  char16_t ReadEscape() {
    size_t start = pos_++;
    if (AtEnd()) Fail("A string has no closing quotation mark");
    switch (text_[pos_++]) {
      case u'"':
        return u'"';
      case u'\\':
        return u'\\';
      case u'/':
        return u'/';
      case u'b':
        return u'\b';
      case u'f':
        return u'\f';
      case u'n':
        return u'\n';
      case u'r':
        return u'\r';
      case u't':
        return u'\t';
      case u'u': {
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
          int digit = AtEnd() ? -1 : HexValue(Peek());
          if (digit < 0) FailAt(start, "A \\u escape needs four hexadecimal digits");
          unit = static_cast<char16_t>(unit * 16 + digit);
          ++pos_;
        }
        return unit;
      }
      default:
        FailAt(start, "Invalid escape sequence in a string");
    }
  }

  void SkipDigits() {
    while (!AtEnd() && IsDigit(Peek())) ++pos_;
  }

  // Reads one number token in the JSON grammar and gives its text.
  std::string ReadNumberToken() {
    // Follows the JSON grammar. "-01" fails at the 1, and "1." and "1e" fail just after the point
    // or the e. A "+1" never gets here, because SeesNumber refuses a leading plus.
    size_t start = pos_;
    if (Sees(u'-')) ++pos_;
    if (AtEnd() || !IsDigit(Peek())) Fail("Invalid number: a digit is missing");
    if (Peek() == u'0') {
      ++pos_;
      if (!AtEnd() && IsDigit(Peek())) Fail("Invalid number: a leading zero");
    } else {
      SkipDigits();
    }
    if (Sees(u'.')) {
      ++pos_;
      if (AtEnd() || !IsDigit(Peek())) Fail("Invalid number: a digit must follow the point");
      SkipDigits();
    }
    if (Sees(u'e') || Sees(u'E')) {
      ++pos_;
      if (Sees(u'+') || Sees(u'-')) ++pos_;
      if (AtEnd() || !IsDigit(Peek())) Fail("Invalid number: the exponent has no digits");
      SkipDigits();
    }
    // Every character of the token is ASCII.
    std::string token;
    for (size_t i = start; i < pos_; ++i) token.push_back(static_cast<char>(text_[i]));
    return token;
  }

  // Only the first unit is tested; ReadNumberToken refuses the rest, such as a lone '-'.
  bool SeesNumber() const { return !AtEnd() && (Peek() == u'-' || IsDigit(Peek())); }

  // Elements separated by single commas, none after the last.
  template <typename ReadElement>
  void ReadArray(ReadElement read_element) {
    EnterNesting();
    SkipSpaceAndComments();
    // An empty array consumes its closing bracket and restores the depth at once.
    if (Sees(u']')) {
      ++pos_;
      --depth_;
      return;
    }
    for (;;) {
      // read_element must consume exactly one element starting at pos_. This test guards the first
      // Peek the element makes.
      if (AtEnd()) Fail("Expected a value, found the end of the text");
      read_element();
      SkipSpaceAndComments();
      if (Sees(u']')) break;
      if (!Sees(u',')) Fail("Expected ',' or ']' after an array element");
      ++pos_;
      SkipSpaceAndComments();
      if (Sees(u']')) Fail("A comma may not stand before ']'");
    }
    ++pos_;
    --depth_;
  }

  // Reads an object from its opening brace. Members of the settings object
  // (`settings` given) are stored by the key table; any other object is
  // only checked and skipped.
  void ReadObject(AppSettings* settings) {
    EnterNesting();
    SkipSpaceAndComments();
    if (Sees(u'}')) {
      ++pos_;
      --depth_;
      return;
    }
    for (;;) {
      if (!Sees(u'"')) Fail("Expected a property name in double quotation marks");
      // Keys of the settings object must be whole characters because they are matched as text
      // against the table; keys of skipped objects need not be.
      std::u16string key = ReadString(settings != nullptr);
      // Only whitespace may stand before the colon, while comments are allowed after it and around
      // commas.
      SkipWhitespace();
      if (Sees(u'/')) Fail("A comment may not stand between a property name and its ':'");
      if (!Sees(u':')) Fail("Expected ':' after a property name");
      ++pos_;
      SkipSpaceAndComments();
      // Only the top-level object sets fields. In nested objects settings is null, so every member
      // there is skipped, even one spelled like a settings key. Unknown top-level keys are skipped
      // as well.
      const KeyRow* row = settings != nullptr ? FindKey(key) : nullptr;
      if (row != nullptr) {
        // A value of the wrong type for its key fails the whole read; it is not skipped.
        ReadField(*row, *settings);
      } else {
        SkipValue();
      }
      SkipSpaceAndComments();
      if (Sees(u'}')) break;
      if (!Sees(u',')) Fail("Expected ',' or '}' after a property value");
      ++pos_;
      SkipSpaceAndComments();
      if (Sees(u'}')) Fail("A comma may not stand before '}'");
    }
    ++pos_;
    --depth_;
  }

  // Checks one value of any kind against the grammar and discards it. Nested objects and arrays
  // recurse under the depth limit.
  void SkipValue() {
    if (AtEnd()) Fail("Expected a value, found the end of the text");
    switch (Peek()) {
      case u'{':
        ReadObject(nullptr);
        return;
      case u'[':
        ReadArray([this] { SkipValue(); });
        return;
      case u'"':
        ReadString(false);
        return;
      case u't':
        ReadLiteral(u"true");
        return;
      case u'f':
        ReadLiteral(u"false");
        return;
      case u'n':
        ReadLiteral(u"null");
        return;
      default:
        if (!SeesNumber()) Fail("Expected a value");
        ReadNumberToken();
    }
  }

  // Picks the reader by the type of member pointer the variant holds. No range is checked here: a
  // delay may be negative and 1e400 reads as infinity.
  void ReadField(const KeyRow& row, AppSettings& settings) {
    if (auto* delay = std::get_if<int32_t AppSettings::*>(&row.field)) {
      settings.*(*delay) = ReadDelay(row);
    } else if (auto* flag = std::get_if<bool AppSettings::*>(&row.field)) {
      settings.*(*flag) = ReadBoolean(row);
    } else if (auto* number = std::get_if<double AppSettings::*>(&row.field)) {
      if (!SeesNumber()) Fail("\"" + std::string(row.name) + "\" must be a number");
      settings.*(*number) = NearestDouble(ReadNumberToken());
    } else {
      // std::get cannot throw here: after the three tests above, only the word-list alternative is
      // left.
      settings.*std::get<std::optional<WordList> AppSettings::*>(row.field) = ReadWordList(row);
    }
  }

  // Only an integer token is accepted, so "1.0" and "1e3" fail, as does a value outside the
  // int32_t range. Faults point at the start of the number.
  int32_t ReadDelay(const KeyRow& row) {
    std::string message =
        "\"" + std::string(row.name) + "\" must be a whole number from -2147483648 to 2147483647";
    size_t start = pos_;
    if (!SeesNumber()) Fail(message);
    std::string token = ReadNumberToken();
    bool negative = token[0] == '-';
    std::string_view digits = std::string_view(token).substr(negative ? 1 : 0);
    // Ten digits hold every 32-bit value; a fraction or exponent is refused.
    if (digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      FailAt(start, message);
    }
    // At most ten digits keep the value below 10^10, so the int64_t sum cannot overflow.
    // "-2147483648" gives exactly the int32_t minimum, while "2147483648" fails the range test
    // below.
    int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      FailAt(start, message);
    }
    return static_cast<int32_t>(value);
  }

  // Accepts only exact lower-case words; a truncated "tru" at the end of the text fails. What
  // follows the word is checked by the caller's next step.
  bool ReadBoolean(const KeyRow& row) {
    if (text_.substr(pos_, 4) == u"true") {
      pos_ += 4;
      return true;
    }
    if (text_.substr(pos_, 5) == u"false") {
      pos_ += 5;
      return false;
    }
    Fail("\"" + std::string(row.name) + "\" must be true or false");
  }

  std::optional<WordList> ReadWordList(const KeyRow& row) {
    // null stores an absent list, unlike an empty array, which stores an empty list.
    if (Sees(u'n')) {
      ReadLiteral(u"null");
      return std::nullopt;
    }
    if (!Sees(u'[')) Fail("\"" + std::string(row.name) + "\" must be an array or null");
    WordList list;
    // Entries keep their order and duplicates. A string is kept with its surrogates paired, and
    // null is kept as an absent entry; numbers, booleans, objects and arrays fail.
    ReadArray([&] {
      if (Sees(u'"')) {
        list.emplace_back(ReadString(true));
      } else if (Sees(u'n')) {
        ReadLiteral(u"null");
        list.emplace_back(std::nullopt);
      } else {
        Fail("An entry of \"" + std::string(row.name) + "\" must be a string or null");
      }
    });
    return list;
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  // Objects and arrays open right now, compared with kMaxDepth in EnterNesting.
  int depth_ = 0;
};

}  // namespace

std::optional<AppSettings> AppSettings::AppSettingsJsonContext::ReadAppSettings(
    std::u16string_view text) {
  // A fresh Reader for each call, so no position or depth carries over between reads. Its
  // exceptions reach the caller unchanged.
  return Reader(text).ReadDocument();
}

}  // namespace tolvarine

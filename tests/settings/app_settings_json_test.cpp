/*
 * Checks the settings reader against literal UTF-16 texts. Each case is parsed by
 * Context::ReadAppSettings and then has one of three outcomes checked: a record compared field by
 * field with an expected one, no record at all, or a std::runtime_error whose exact message is
 * compared. Expected records start from a default AppSettings and have single fields overwritten
 * through member pointers, so each case states only what it changes. Together the cases pin down
 * the accepted grammar: JSON with comments, keys matched with ASCII case folding only, repeated
 * keys applied in order, unknown values skipped but still validated, a nesting limit of 64 levels,
 * and a line and column in every failure message.
 */
#include "settings/app_settings_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/text.h"
#include "settings/default_settings_template.h"

namespace tolvarine {
namespace {

using Context = AppSettings::AppSettingsJsonContext;

// Copies base, sets one field through the member pointer and returns the copy. Nesting calls sets
// several fields, as With(&AppSettings::MaxDelaySec, 6, With(&AppSettings::MinDelaySec, 4)) does.
// std::type_identity_t removes value from deduction, so T comes only from the member pointer and a
// literal such as 3 or a WordList converts to the field's type instead of causing a deduction
// conflict.
template <typename T>
AppSettings With(T AppSettings::*field, std::type_identity_t<T> value,
                 AppSettings base = AppSettings()) {
  base.*field = std::move(value);
  return base;
}

// Shorthand for the atom list, the field most list cases change. Passing std::nullopt stands for a
// list written as null, which is kept apart from an empty list.
AppSettings WithAtoms(std::optional<WordList> list) {
  return With(&AppSettings::AtomFilteringValues, std::move(list));
}

// Compares the six fields the cases set, each with the tag, so a failing expectation names the
// input text that caused it.
void ExpectSettings(const AppSettings& actual, const AppSettings& expected,
                    const std::string& tag) {
  EXPECT_EQ(actual.MinDelaySec, expected.MinDelaySec) << tag;
  EXPECT_EQ(actual.MaxDelaySec, expected.MaxDelaySec) << tag;
  EXPECT_EQ(actual.EmulateErrors, expected.EmulateErrors) << tag;
  // Bit for bit, so that a negative zero and the infinities are told apart.
  EXPECT_EQ(std::bit_cast<uint64_t>(actual.ErrorProbability),
            std::bit_cast<uint64_t>(expected.ErrorProbability))
      << tag << ": " << actual.ErrorProbability << " vs " << expected.ErrorProbability;
  // The lists are compared with == inside EXPECT_TRUE, so a mismatch reports only the tag and not
  // the list contents.
  EXPECT_TRUE(actual.AtomFilteringValues == expected.AtomFilteringValues) << tag;
  EXPECT_TRUE(actual.EnergyCalcValues == expected.EnergyCalcValues) << tag;
  EXPECT_TRUE(actual.PowerUserModeValues == expected.PowerUserModeValues) << tag;
}

// gtest prints narrow strings, so the UTF-16 input is converted to UTF-8 before it is attached to
// a failure message.
std::string Tag(std::u16string_view text) { return "input: " + Utf16ToUtf8(text); }

// One input text and the record it must read as.
struct RecordCase {
  std::u16string text;
  AppSettings expected;
};

// Expected value for numbers beyond the double range, such as 1e400 or an exponent with twenty
// digits.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Each text must parse to a record equal to its expected one. An exception is recorded as a
// failure for that case and the loop moves on, so one bad case does not hide the ones after it.
TEST(ReadAppSettingsTest, GivesRecord) {
  static const RecordCase kCases[] = {
      {u"{}", AppSettings()},
      {u" \t\r\n{ } \n", AppSettings()},
      // Keys: ASCII case ignored, escapes resolved, everything else exact.
      {uR"({"MIN_DELAY_SEC": 3})", With(&AppSettings::MinDelaySec, 3)},
      {uR"({"Max_Delay_Sec": 9})", With(&AppSettings::MaxDelaySec, 9)},
      {uR"({"\u006Din_delay_sec": 7})", With(&AppSettings::MinDelaySec, 7)},
      {uR"({"EMULATE_\u0045RRORS": true})", With(&AppSettings::EmulateErrors, true)},
      {u"{\"m\u0131n_delay_sec\": 7}", AppSettings()},  // dotless i
      {u"{\"min_delay_\u017Fec\": 7}", AppSettings()},  // long s
      {u"{\"min_d\uFF45lay_sec\": 7}", AppSettings()},  // fullwidth e
      {uR"({"min_delay_sec ": 7})", AppSettings()},
      {uR"({"MinDelaySec": 7, "ErrorProbability": 0.5})", AppSettings()},
      {uR"({"$type": "x", "$id": 1})", AppSettings()},
      // Every occurrence is applied in file order.
      {uR"({"min_delay_sec": 2, "min_delay_sec": 3})", With(&AppSettings::MinDelaySec, 3)},
      {uR"({"min_delay_sec": 2, "MIN_DELAY_SEC": -4})", With(&AppSettings::MinDelaySec, -4)},
      {uR"({"atom_filtering_values": null, "atom_filtering_values": ["A"]})",
       WithAtoms(WordList{u"A"})},
      // Unknown keys are skipped with their values, settings keys inside
      // them included.
      {uR"({"extra": {"a": [1, [2.5e3, {"b": null}]], "c": "d\u0000"}, "min_delay_sec": 2})",
       With(&AppSettings::MinDelaySec, 2)},
      {uR"({"x": {"min_delay_sec": 9, "energy_calc_values": null}})", AppSettings()},
      {uR"({"x": [true, false, null, -0.5E+3, "s", {}, []]})", AppSettings()},
      {uR"({"x": "\ud800", "y": {"\udc00": 1}})", AppSettings()},
      // Comments wherever a token may follow, but not inside strings.
      {u"// lead\n/* block */{/* a */\"min_delay_sec\"://b\n 4/* c */,// d\r"
       u"\"max_delay_sec\": /* e */ 6 // f\n} /* g */ // end",
       With(&AppSettings::MaxDelaySec, 6, With(&AppSettings::MinDelaySec, 4))},
      {u"{} // ends at a CR\r// and at an LF\n// and at the end", AppSettings()},
      {u"{}/* \u2028 may stand in a block comment\n */", AppSettings()},
      {u"{} /**/ /***/ /* / * */", AppSettings()},
      {uR"({"atom_filtering_values": ["a//b", "/*c*/"]})", WithAtoms(WordList{u"a//b", u"/*c*/"})},
      // Delays: an optional minus and digits, 32 bits.
      {uR"({"min_delay_sec": 5, "max_delay_sec": -3})",
       With(&AppSettings::MaxDelaySec, -3, With(&AppSettings::MinDelaySec, 5))},
      {uR"({"min_delay_sec": -0})", With(&AppSettings::MinDelaySec, 0)},
      {uR"({"min_delay_sec": 2147483647})", With(&AppSettings::MinDelaySec, 2147483647)},
      {uR"({"max_delay_sec": -2147483648})",
       With(&AppSettings::MaxDelaySec, std::numeric_limits<int32_t>::min())},
      // The probability: any number, the nearest double.
      {uR"({"error_probability": 0.25})", With(&AppSettings::ErrorProbability, 0.25)},
      {uR"({"error_probability": 25})", With(&AppSettings::ErrorProbability, 25.0)},
      {uR"({"error_probability": 2.5E-1})", With(&AppSettings::ErrorProbability, 0.25)},
      {uR"({"error_probability": 0.1})", With(&AppSettings::ErrorProbability, 0.1)},
      {uR"({"error_probability": 1e400})", With(&AppSettings::ErrorProbability, kInfinity)},
      {uR"({"error_probability": -1e400})", With(&AppSettings::ErrorProbability, -kInfinity)},
      {uR"({"error_probability": 1e99999999999999999999})",
       With(&AppSettings::ErrorProbability, kInfinity)},
      {uR"({"error_probability": 0.000000000000000000001e-99999999999999999999})",
       With(&AppSettings::ErrorProbability, 0.0)},
      {uR"({"error_probability": 1e-400})", With(&AppSettings::ErrorProbability, 0.0)},
      {uR"({"error_probability": -1e-400})", With(&AppSettings::ErrorProbability, -0.0)},
      {uR"({"error_probability": -0})", With(&AppSettings::ErrorProbability, -0.0)},
      {uR"({"error_probability": -0.0e5})", With(&AppSettings::ErrorProbability, -0.0)},
      {uR"({"error_probability": 0e-400})", With(&AppSettings::ErrorProbability, 0.0)},
      {uR"({"error_probability": 4.9e-324})",
       With(&AppSettings::ErrorProbability, std::numeric_limits<double>::denorm_min())},
      {uR"({"error_probability": 1.7976931348623157e308})",
       With(&AppSettings::ErrorProbability, std::numeric_limits<double>::max())},
      {uR"({"error_probability": 1.8e308})", With(&AppSettings::ErrorProbability, kInfinity)},
      {uR"({"error_probability": 10000000000000000000000000000000000000000e-40})",
       With(&AppSettings::ErrorProbability, 1.0)},
      // Booleans.
      {uR"({"emulate_errors": true})", With(&AppSettings::EmulateErrors, true)},
      {uR"({"emulate_errors": true, "emulate_errors": false})", AppSettings()},
      // Lists: replaced as a whole; absent list and absent entries kept apart
      // from empty ones.
      {uR"({"atom_filtering_values": []})", WithAtoms(WordList{})},
      {uR"({"atom_filtering_values": null})", WithAtoms(std::nullopt)},
      {uR"({"atom_filtering_values": [null, "", "NONE", "NONE"]})",
       WithAtoms(WordList{std::nullopt, u"", u"NONE", u"NONE"})},
      {uR"({"energy_calc_values": ["X"]})", With(&AppSettings::EnergyCalcValues, WordList{u"X"})},
      {uR"({"power_user_mode_values": null})",
       With(&AppSettings::PowerUserModeValues, std::nullopt)},
      {uR"({"atom_filtering_values": ["\"\\\/\b\f\n\r\t\u00e9\u00C9"]})",
       WithAtoms(WordList{u"\"\\/\b\f\n\r\t\u00E9\u00C9"})},
      {uR"({"atom_filtering_values": ["\ud83d\ude00", "\uD83D\uDE00"]})",
       WithAtoms(WordList{u"\U0001F600", u"\U0001F600"})},
      {u"{\"atom_filtering_values\": [\"\u2028\u00A0\U0001F600\"]}",
       WithAtoms(WordList{u"\u2028\u00A0\U0001F600"})},
  };
  for (const RecordCase& c : kCases) {
    std::optional<AppSettings> read;
    try {
      // The result is an optional that is empty only for a top-level null, which none of these
      // cases use.
      read = Context::ReadAppSettings(c.text);
    } catch (const std::runtime_error& failure) {
      ADD_FAILURE() << Tag(c.text) << " failed: " << failure.what();
      continue;
    }
    // ASSERT stops the test at the first case that gives no record, since there would be nothing
    // to compare.
    ASSERT_TRUE(read.has_value()) << Tag(c.text);
    ExpectSettings(*read, c.expected, Tag(c.text));
  }
}

// The text built by FillDefaultSettingsTemplate from a default record must read back without
// error. It differs from the built-in record only in its energy list, so the energy words come
// from the template text, not from the record passed in.
TEST(ReadAppSettingsTest, ReadsTheDefaultFile) {
  std::optional<AppSettings> read =
      Context::ReadAppSettings(FillDefaultSettingsTemplate(AppSettings()));
  ASSERT_TRUE(read.has_value());
  AppSettings expected =
      With(&AppSettings::EnergyCalcValues,
           WordList{u"UMA_OMC25_S", u"UMA_OMC25_M", u"UMA_OMOL25_S", u"UMA_OMOL25_M", u"MACELES_S",
                    u"MACE_OFF_24_M", u"MACE_POLAR1_OMOL25_M", u"MACE_POLAR1_OMOL25_L",
                    u"TURBO_QUANTREL"});
  ExpectSettings(*read, expected, "default file");
}

// A top-level null, even with comments or line breaks around it, is valid and yields no record,
// unlike an empty text, which throws.
TEST(ReadAppSettingsTest, TopLevelNullGivesNoRecord) {
  static const std::u16string kCases[] = {u"null", u" /* a */ null // b", u"\r\nnull\n"};
  for (const std::u16string& text : kCases) {
    EXPECT_FALSE(Context::ReadAppSettings(text).has_value()) << Tag(text);
  }
}

// Builds levels-1 nested empty arrays as the value of "x" inside one object. For example, 64
// levels gives 63 arrays plus the object. For 65 levels the prefix {"x": takes six columns, and
// the 64 brackets stand at columns 7 to 70. The last of them, the 65th level, is where the depth
// error is reported.
std::u16string NestedArrays(int levels) {  // counting the top-level object
  return u"{\"x\": " + std::u16string(levels - 1, u'[') + std::u16string(levels - 1, u']') + u"}";
}

// Same count of levels built from objects: levels-1 wrappers of {"x": around an innermost {}, then
// the matching closing braces.
std::u16string NestedObjects(int levels) {
  std::u16string text;
  for (int i = 0; i < levels - 1; ++i) text += u"{\"x\": ";
  text += u"{}";
  for (int i = 0; i < levels - 1; ++i) text += u"}";
  return text;
}

// 64 levels are accepted and 65 are rejected, for arrays and for objects alike. An input 100000
// levels deep must also end in runtime_error.
TEST(ReadAppSettingsTest, DepthLimit) {
  EXPECT_TRUE(Context::ReadAppSettings(NestedArrays(64)).has_value());
  EXPECT_TRUE(Context::ReadAppSettings(NestedObjects(64)).has_value());
  EXPECT_THROW(Context::ReadAppSettings(NestedArrays(65)), std::runtime_error);
  EXPECT_THROW(Context::ReadAppSettings(NestedObjects(65)), std::runtime_error);
  EXPECT_THROW(Context::ReadAppSettings(NestedArrays(100000)), std::runtime_error);
}

// Every text must throw std::runtime_error. Among the cases: a leading U+FEFF, no-break space,
// form feed or vertical tab is not whitespace here. A trailing comma fails even when a comment
// stands before the closing bracket. A comment may not stand between a key and its colon. Values
// under unknown keys are still checked, so 01 or NaN under "x" fail. A bad occurrence of a key
// fails even when a good one follows it. Lone or misordered escaped surrogates fail in keys and
// list entries.
TEST(ReadAppSettingsTest, Fails) {
  static const std::u16string kCases[] = {
      // Nothing, or not an object.
      u"",
      u"  \r\n\t",
      u"/* only a comment */",
      u"// only a comment",
      u"[]",
      u"\"{}\"",
      u"1",
      u"true",
      u"false",
      u"Null",
      u"nul",
      u"\uFEFF{}",
      u"\u00A0{}",
      u"\f{}",
      u"\v{}",
      // More than one value.
      u"{} {}",
      u"{} x",
      u"null null",
      u"{}}",
      u"{},",
      // Structure.
      u"{",
      u"{\"min_delay_sec\": 1",
      uR"({"min_delay_sec" 1})",
      uR"({"a": 1 "b": 2})",
      uR"({,})",
      uR"({"a"})",
      uR"({"a":})",
      uR"({a: 1})",
      uR"({'a': 1})",
      uR"({"a": 1,})",
      uR"({"a": 1, /* c */ })",
      u"{\"a\": 1, // c\n}",
      uR"({"x": [1,]})",
      uR"({"x": [1, /* c */ ]})",
      uR"({"x": [1,,2]})",
      uR"({"x": [,]})",
      uR"({"x": [1 2]})",
      uR"({"x": {"a": 1,}})",
      uR"({"x": [})",
      uR"({"x": {]})",
      // Comments.
      uR"({"min_delay_sec" /* c */ : 1})",
      u"{\"min_delay_sec\" // c\n : 1}",
      uR"({"x" /**/: 1})",
      u"{} /* no end",
      u"{} /* no end *",
      u"{} // a\u2028",
      u"{} // a\u2029 b",
      u"/ {}",
      u"{} /",
      u"{} /x",
      uR"({"a": 1 / 2})",
      // Numbers in skipped values must still be JSON numbers.
      uR"({"x": 01})",
      uR"({"x": +1})",
      uR"({"x": .5})",
      uR"({"x": 5.})",
      uR"({"x": 1e})",
      uR"({"x": 1e+})",
      uR"({"x": -})",
      uR"({"x": 0x10})",
      uR"({"x": NaN})",
      uR"({"x": Infinity})",
      uR"({"x": -Infinity})",
      // Literals and strings in skipped values.
      uR"({"x": True})",
      uR"({"x": tru})",
      uR"({"x": nulll})",
      uR"({"x": "a)",
      u"{\"x\": \"a\tb\"}",
      u"{\"x\": \"a\nb\"}",
      u"{\"x\": \"\u001F\"}",
      uR"({"x": "\x"})",
      uR"({"x": "\u12"})",
      uR"({"x": "\u12G4"})",
      uR"({"x": "\U0041"})",
      uR"({"x": "\'"})",
      u"{\"a\tb\": 1}",
      // An invalid occurrence fails even when a valid one follows.
      uR"({"min_delay_sec": 2.5, "min_delay_sec": 3})",
      uR"({"emulate_errors": 1, "EMULATE_ERRORS": true})",
      // Delays.
      uR"({"min_delay_sec": 5.0})",
      uR"({"min_delay_sec": 5e0})",
      uR"({"min_delay_sec": 5E0})",
      uR"({"max_delay_sec": 2147483648})",
      uR"({"max_delay_sec": -2147483649})",
      uR"({"max_delay_sec": 99999999999})",
      uR"({"min_delay_sec": 00000000001})",
      uR"({"min_delay_sec": "5"})",
      uR"({"min_delay_sec": null})",
      uR"({"min_delay_sec": true})",
      uR"({"min_delay_sec": [5]})",
      uR"({"min_delay_sec": -0.0})",
      // The probability.
      uR"({"error_probability": "0.25"})",
      uR"({"error_probability": null})",
      uR"({"error_probability": NaN})",
      uR"({"error_probability": Infinity})",
      uR"({"error_probability": -Infinity})",
      uR"({"error_probability": +0.5})",
      uR"({"error_probability": .5})",
      uR"({"error_probability": [0.5]})",
      // The switch.
      uR"({"emulate_errors": True})",
      uR"({"emulate_errors": TRUE})",
      uR"({"emulate_errors": "true"})",
      uR"({"emulate_errors": 1})",
      uR"({"emulate_errors": null})",
      uR"({"emulate_errors": tru})",
      // Lists.
      uR"({"atom_filtering_values": "NONE"})",
      uR"({"atom_filtering_values": 1})",
      uR"({"atom_filtering_values": {}})",
      uR"({"atom_filtering_values": true})",
      uR"({"atom_filtering_values": [1]})",
      uR"({"atom_filtering_values": ["A", {}]})",
      uR"({"atom_filtering_values": [[]]})",
      uR"({"atom_filtering_values": [true]})",
      uR"({"atom_filtering_values": ["A",]})",
      uR"({"atom_filtering_values": [Null]})",
      // Escaped surrogates in keys and list entries must pair up.
      uR"({"atom_filtering_values": ["\ud83d"]})",
      uR"({"atom_filtering_values": ["\ude00"]})",
      uR"({"atom_filtering_values": ["\ude00\ud83d"]})",
      uR"({"atom_filtering_values": ["\ud83dx\ude00"]})",
      uR"({"atom_filtering_values": ["\ud83d\ud83d\ude00"]})",
      uR"({"\ud800": 1})",
      uR"({"min_delay_sec\udc00": 1})",
  };
  // Only the exception type is checked here; the exact messages are covered by the next test.
  for (const std::u16string& text : kCases) {
    EXPECT_THROW(Context::ReadAppSettings(text), std::runtime_error) << Tag(text);
  }
}

// An input and the exact what() text it must fail with.
struct MessageCase {
  std::u16string text;
  std::string message;
};

TEST(ReadAppSettingsTest, FailureMessageNamesFaultAndPlace) {
  static const MessageCase kCases[] = {
      {u"", "Expected an object or null, found the end of the text at line 1, column 1."},
      {u"\n  /* x */ ",
       "Expected an object or null, found the end of the text at line 2, column 11."},
      {u"[1]", "Expected an object or null as the top-level value at line 1, column 1."},
      {u"{}\n{}", "Unexpected text after the top-level value at line 2, column 1."},
      {u"{\n\n  \"min_delay_sec\" 1\n}",
       "Expected ':' after a property name at line 3, column 19."},
      {u"{\r\n  \"min_delay_sec\" /* c */: 1\r\n}",
       "A comment may not stand between a property name and its ':' at line 2, column 19."},
      {u"{\r  \"a\": 1,\r}", "A comma may not stand before '}' at line 3, column 1."},
      {u"{\"x\": [1, ]}", "A comma may not stand before ']' at line 1, column 11."},
      {u"{\"a\": 1 \"b\": 2}", "Expected ',' or '}' after a property value at line 1, column 9."},
      {u"{} /* open", "A /* comment has no end at line 1, column 4."},
      {u"{} // a \u2028",
       "A line or paragraph separator may not stand in a // comment at line 1, column 9."},
      {u"{\"min_delay_sec\": 5.0}",
       "\"min_delay_sec\" must be a whole number from -2147483648 to 2147483647 at line 1, column "
       "19."},
      {u"{\"MAX_DELAY_SEC\": null}",
       "\"max_delay_sec\" must be a whole number from -2147483648 to 2147483647 at line 1, column "
       "19."},
      {u"{\"error_probability\": \"0.5\"}",
       "\"error_probability\" must be a number at line 1, column 23."},
      {u"{\"emulate_errors\": True}",
       "\"emulate_errors\" must be true or false at line 1, column 20."},
      {u"{\"energy_calc_values\": \"X\"}",
       "\"energy_calc_values\" must be an array or null at line 1, column 24."},
      {u"{\"energy_calc_values\": [\"X\", 1]}",
       "An entry of \"energy_calc_values\" must be a string or null at line 1, column 30."},
      {u"{\"atom_filtering_values\": [\"a\\ud83d\"]}",
       "A surrogate in a string is not part of a valid pair at line 1, column 30."},
      {u"{\"x\": \"a\nb\"}",
       "A control character in a string must be written as an escape at line 1, column 9."},
      {u"{\"x\": \"\\q\"}", "Invalid escape sequence in a string at line 1, column 8."},
      {u"{\"x\": 012}", "Invalid number: a leading zero at line 1, column 8."},
      {u"{\"x\": nul}",
       "Unknown literal (only true, false and null, in lower case) at line 1, column 7."},
      {u"{\"x\": \"abc", "A string has no closing quotation mark at line 1, column 11."},
      {NestedArrays(65),
       "Objects and arrays are nested deeper than 64 levels at line 1, column 70."},
  };
  // A text that parses is itself a failure; otherwise the message must match character for
  // character.
  for (const MessageCase& c : kCases) {
    try {
      Context::ReadAppSettings(c.text);
      ADD_FAILURE() << Tag(c.text) << " was accepted";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure.what(), c.message) << Tag(c.text);
    }
  }
}

}  // namespace
}  // namespace tolvarine

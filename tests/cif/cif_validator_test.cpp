#include "cif/cif_validator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "cif/encoded_bytes.h"
#include "platform/text.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using namespace std::string_literals;
using testing::ScratchDir;
using testing::Utf16Bytes;
using testing::Utf32Bytes;
using testing::WriteFileBytes;

constexpr size_t kLimitBytes = 10485760;
const std::u16string kValid = u"data_x\n_a 1\n";
const std::u32string kValid32 = U"data_x\n_a 1\n";

std::u16string LineOf(size_t units) { return std::u16string(units, u'a'); }

// A line of `units` code units that ends in a character outside the BMP.
std::u16string LineWithEmoji(size_t units) { return LineOf(units - 2) + u"\U0001F600"; }

struct ContentCase {
  const char* name;
  std::u16string text;
  bool strict;
  std::u16string error;  // empty when the text passes
};

TEST(CifValidatorTest, ContentRulesInOrder) {
  static const ContentCase kCases[] = {
      {"empty text", u"", false, u"File is empty."},
      {"white space only", u" \t\r\n\u3000\u00A0\u2028", false, u"File is empty."},
      {"minimal CIF", kValid, false, u""},
      {"vertical tab", u"data_x\n_a\v1\n", false, u"File contains binary data."},
      {"form feed", u"data_x\f\n_a 1\n", false, u"File contains binary data."},
      {"U+0000", u"data_x\n_a 1\u0000"s, false, u"File contains binary data."},
      {"U+0001", u"\u0001data_x\n_a 1", false, u"File contains binary data."},
      {"U+001F", u"data_x\n_a 1\u001F", false, u"File contains binary data."},
      {"U+007F", u"data_x\n_a 1\u007F", false, u"File contains binary data."},
      {"U+0085", u"data_x\u0085_a 1", false, u"File contains binary data."},
      {"U+009F", u"data_x\n_a \u009F", false, u"File contains binary data."},
      {"control only, no other text", u"\u0000"s, false, u"File contains binary data."},
      {"TAB, CR, LF and others pass", u"data_x\r\n\t_a\t\u00A0\uFFFD\u00A01\r", false, u""},
      {"lone surrogate passes", u"data_x\n_a "s + char16_t{0xD800}, false, u""},
      {"line of 100000 units", u"data_x\n_a 1\n" + LineOf(100000) + u"\r\n", false, u""},
      {"line of 100001 units", u"data_x\n_a 1\n" + LineOf(100001), false,
       u"File contains suspiciously long lines."},
      {"100000 units ending outside the BMP", LineWithEmoji(100000) + u"\ndata_x\n_a", false,
       u""},
      {"100001 units ending outside the BMP", LineWithEmoji(100001) + u"\ndata_x\n_a", false,
       u"File contains suspiciously long lines."},
      {"CR alone ends a line", LineOf(60000) + u"\r" + LineOf(60000) + u"\ndata_x\n_a", false,
       u""},
      {"control character wins over long line", LineOf(100001) + u"\v", false,
       u"File contains binary data."},
      {"long line wins over missing data line", u"_a 1\n" + LineOf(100001), false,
       u"File contains suspiciously long lines."},
      {"data line without tag", u"data_x\nvalue\n", false,
       u"File does not match the basic CIF structure."},
      {"tag without data line", u"_a 1\n", false,
       u"File does not match the basic CIF structure."},
      {"tag before data line", u"_a 1\ndata_x\n", false, u""},
      {"upper-case data line", u"DATA_X\n_a 1\n", false, u""},
      {"mixed-case data line alone", u"Data_\n_\n", false, u""},
      {"indented lines", u"  \u3000data_x\n\t_a 1\n", false, u""},
      {"four letters only", u"data\n_a 1\n", false,
       u"File does not match the basic CIF structure."},
      {"hyphen in place of underscore", u"data-x\n_a 1\n", false,
       u"File does not match the basic CIF structure."},
      {"data line in a comment", u"# data_x\n_a 1\n", false,
       u"File does not match the basic CIF structure."},
      {"tag in a comment", u"data_x\n#_a 1\n", false,
       u"File does not match the basic CIF structure."},
      {"tag inside a text field still counts", u"data_x\n;\n_a 1\n;\n", false, u""},
      {"strict off skips the strict check", u"_a 1\ndata_x\n", false, u""},
      {"strict on runs it last", u"_a 1\ndata_x\n", true,
       u"The first CIF block must start with data_."},
      {"strict on, basic rule first", u"data_x\n_a(1)\v", true, u"File contains binary data."},
      {"strict on, passing", u"data_x\n_a 1\n", true, u""},
  };
  for (const ContentCase& c : kCases) {
    std::u16string error = u"stale";
    bool ok = CifValidator::ValidateContent(c.text, error, c.strict);
    EXPECT_EQ(ok, c.error.empty()) << c.name;
    EXPECT_EQ(Utf16ToUtf8(error), Utf16ToUtf8(c.error)) << c.name;
  }
}

// A valid CIF padded with blank lines to exactly `size` bytes.
std::string ValidCifOfSize(size_t size) {
  std::string bytes = "data_x\n_a 1\n";
  bytes.resize(size, '\n');
  return bytes;
}

struct FileCase {
  const char* name;
  std::string bytes;
  std::u16string error;
};

// Writes the case's bytes to `path` and checks the validator's answer on it.
void ExpectFileVerdict(const FileCase& c, const std::string& path) {
  WriteFileBytes(path, c.bytes);
  std::u16string error = u"stale";
  bool ok = CifValidator::ValidateFile(path, error, false);
  EXPECT_EQ(ok, c.error.empty()) << c.name;
  EXPECT_EQ(Utf16ToUtf8(error), Utf16ToUtf8(c.error)) << c.name;
}

TEST(CifValidatorTest, FileRulesBoundariesAndEncodings) {
  static const FileCase kCases[] = {
      {"zero bytes", "", u"File is empty."},
      {"UTF-8 mark only", "\xEF\xBB\xBF", u"File is empty."},
      {"blanks, TABs and line ends", " \t\r\n \n", u"File is empty."},
      {"valid UTF-8", "data_x\n_a 1\n", u""},
      {"UTF-8 mark", "\xEF\xBB\xBF" "data_x\n_a 1\n", u""},
      {"exactly the byte limit", ValidCifOfSize(kLimitBytes), u""},
      {"one byte over the limit", ValidCifOfSize(kLimitBytes + 1),
       u"File exceeds the limit of 10 MB."},
      // Read and judged by content, so it was not refused by size.
      {"blank file of exactly the limit", std::string(kLimitBytes, ' '), u"File is empty."},
      {"UTF-16 LE with mark", "\xFF\xFE" + Utf16Bytes(kValid, true), u""},
      {"UTF-16 BE with mark", "\xFE\xFF" + Utf16Bytes(kValid, false), u""},
      {"UTF-32 LE with mark", "\xFF\xFE\x00\x00"s + Utf32Bytes(kValid32, true), u""},
      {"UTF-32 BE with mark", "\x00\x00\xFE\xFF"s + Utf32Bytes(kValid32, false), u""},
      {"UTF-16 LE without mark", Utf16Bytes(kValid, true), u"File contains binary data."},
      {"lone byte 0x85", "data_x\n_a \x85\n", u""},
      {"lone byte 0xFF", "data_x\n_a \xFF\n", u""},
      {"U+0085 encoded", "data_x\n_a \xC2\x85\n", u"File contains binary data."},
  };
  ScratchDir dir;
  for (const FileCase& c : kCases) ExpectFileVerdict(c, dir.File("input.cif"));
}

// Bytes that put `middle` across the 64 KiB boundary at which the file is
// read, between a head and a tail.
std::string Across64KiB(const std::string& head, const std::string& middle, size_t into,
                        const std::string& tail) {
  std::string bytes = head;
  bytes.resize(65536 - into, '\n');
  return bytes + middle + tail;
}

TEST(CifValidatorTest, FileJudgedAcrossReadPieces) {
  static const FileCase kCases[] = {
      {"data_ across the boundary", Across64KiB("_a 1\n", "  data_x\n", 4, ""), u""},
      {"tag across the boundary", Across64KiB("data_x\n", "\t_a 1\n", 1, ""), u""},
      {"CR LF across the boundary", Across64KiB("data_x", "\r\n_a", 1, ""), u""},
      {"character across the boundary", Across64KiB("data_x\n", "\xC3\xA9", 1, "\n_a\n"),
       u""},
      {"U+0085 across the boundary", Across64KiB("data_x\n_a", "\xC2\x85", 1, "\n"),
       u"File contains binary data."},
      {"long line across the boundary", Across64KiB("data_x\n_a\n", std::string(100001, 'x'), 10, ""),
       u"File contains suspiciously long lines."},
      {"longest line across the boundary",
       Across64KiB("data_x\n_a\n", std::string(100000, 'x'), 10, "\n"), u""},
      {"binary data first, then a valid CIF", "\x01" + std::string(200000, '\n') + "data_x\n_a\n",
       u"File contains binary data."},
      {"white-space controls only", std::string(150000, '\v'), u"File is empty."},
      {"white-space controls, then text", std::string(150000, '\f') + "x",
       u"File contains binary data."},
  };
  ScratchDir dir;
  for (const FileCase& c : kCases) {
    std::string path = dir.File("input.cif");
    ExpectFileVerdict(c, path);
    // The strict check reads the whole text at once and agrees on the rules before it.
    std::u16string strict_error;
    CifValidator::ValidateFile(path, strict_error, true);
    if (!c.error.empty()) {
      EXPECT_EQ(Utf16ToUtf8(strict_error), Utf16ToUtf8(c.error)) << c.name;
    }
  }
}

// Another writer appends to the input while it is read: the size was within
// the limit when it was taken, but no more than the limit is read, and the
// answer is the size sentence.
TEST(CifValidatorTest, FileThatGrowsPastTheLimitWhileReadGetsTheSizeSentence) {
  ScratchDir dir;
  const std::string path = dir.File("growing.cif");
  // Text outside ASCII takes the slower decoding path: reading the first
  // 10 MiB takes many times longer than the writer needs to start appending.
  std::string bytes = "data_x\n_a 1\n";
  std::string line = "#";
  for (int i = 0; i < 100; ++i) line += "\xC3\xA9";
  line += "\n";
  while (bytes.size() + line.size() < kLimitBytes) bytes += line;

  // An attempt in which the writer is scheduled only after the validator has
  // read to the end shows nothing, and is made again.
  bool shown = false;
  for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
    WriteFileBytes(path, bytes);
    int append = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(append, 0);
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    std::atomic<bool> done = false;
    std::atomic<bool> grown = false;
    std::thread writer([&] {
      // The validator opens the file after it has taken its size.
      struct pollfd ready = {watch, POLLIN, 0};
      if (::poll(&ready, 1, 30000) != 1) return;
      // Small pieces, so the first one is there at once.
      const std::string more(4096, '\n');
      for (int i = 0; i < 16384 && !done; ++i) {
        if (::write(append, more.data(), more.size()) < 0) break;
        grown = true;
      }
    });
    std::u16string error;
    bool ok = CifValidator::ValidateFile(path, error, false);
    shown = grown;
    done = true;
    writer.join();
    ::close(watch);
    ::close(append);
    if (!shown) continue;
    EXPECT_FALSE(ok);
    EXPECT_EQ(Utf16ToUtf8(error), "File exceeds the limit of 10 MB.");
  }
  EXPECT_TRUE(shown) << "the file never grew while it was read";
}

TEST(CifValidatorTest, PathThatNamesNoFile) {
  ScratchDir dir;
  for (const std::string& path : {dir.File("missing.cif"), dir.path(), std::string()}) {
    std::u16string error = u"stale";
    EXPECT_FALSE(CifValidator::ValidateFile(path, error, false)) << path;
    EXPECT_EQ(error, u"No file.") << path;
  }
}

}  // namespace
}  // namespace tolvarine

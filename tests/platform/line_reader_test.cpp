/*
 * Tests LineReader, InputFile and StreamTextDecoder by checking their chunked, streaming results
 * against decoding the whole file at once with DecodeText and cutting it with TextLines.
 * Hand-picked cases put line ends, multi-byte characters, malformed sequences and byte order marks
 * right at buffer edges. Seeded random streams cover the remaining mixtures, so any failing round
 * reproduces exactly. Each helper opens the file afresh through InputFile and copies every
 * returned view into an owned string before asking for the next line.
 */
#include "platform/line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cif/cif_text.h"
#include "cif/encoded_bytes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/scratch_dir.h"

namespace tolvarine {
namespace {

using namespace std::string_literals;
using testing::ScratchDir;
using testing::Utf16Bytes;
using testing::Utf32Bytes;
using testing::WriteFileBytes;

// Collects every line ReadLine reports, empty ones included, until it returns false.
std::vector<std::u16string> ReadLines(const std::string& path) {
  InputFile stream(path);
  LineReader reader(stream);
  std::vector<std::u16string> lines;
  std::u16string_view line;
  while (reader.ReadLine(&line)) lines.emplace_back(line);
  return lines;
}

// What reading the whole file at once and cutting it into lines gives.
std::vector<std::u16string> WholeFileLines(const std::string& bytes) {
  // kUtf8 is passed even for UTF-16 and UTF-32 input. Those cases only pass if a byte order mark
  // overrides the encoding passed here, just as it must for the reader.
  std::u16string text = DecodeText(bytes, Encoding::kUtf8);
  std::vector<std::u16string> lines;
  TextLines cutter(text);
  std::u16string_view line;
  while (cutter.Next(&line)) lines.emplace_back(line);
  return lines;
}

// The lengths are measured from the boundary after byte 1024 that the case names call a buffer
// end. After 1023 bytes, a CR is the last byte before the boundary. After 1022 bytes, a three-byte
// character has two bytes before it, and after 1021, a four-byte character has three.
const std::string k1021(1021, 'x');
const std::string k1022(1022, 'x');
const std::string k1023(1023, 'x');
const std::u16string u1021(1021, u'x');
const std::u16string u1022(1022, u'x');
const std::u16string u1023(1023, u'x');

// A named byte stream and the lines it must read as.
struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<std::u16string> lines;
};

TEST(LineReaderTest, DecodingAndLineEndsAcrossBufferBoundaries) {
  // In the UTF-16 BE cases, the 2-byte mark plus 510 two-byte units fill 1022 bytes, so the next
  // unit straddles the boundary. In the UTF-32 case, the 4-byte mark plus 254 four-byte units fill
  // 1020 bytes, so CR takes the last four bytes before the boundary and LF comes after it.
  static const ReaderCase kCases[] = {
      {"empty stream", "", {}},
      {"last line without line end", "a\r\nb", {u"a", u"b"}},
      {"CR, LF and CR LF", "a\rb\nc\r\n\r\nd\n", {u"a", u"b", u"c", u"", u"d"}},
      {"CR LF split by the buffer", k1023 + "\r\ny", {u1023, u"y"}},
      {"CR at the end of a buffer, other text next", k1023 + "\ry", {u1023, u"y"}},
      {"CR as the last byte of the stream", k1023 + "\r", {u1023}},
      {"CR CR split by the buffer", k1023 + "\r\r\n", {u1023, u""}},
      {"LF opens the second buffer", k1022 + "\r\r\n", {u1022, u""}},
      {"three-byte character split", k1022 + "\xE2\x82\xAC", {u1022 + u"\u20AC"}},
      {"four-byte character split", k1021 + "\xF0\x9F\x98\x80z", {u1021 + u"\U0001F600z"}},
      {"truncated sequence at a buffer end",
       k1023 + "\xE2"
               "A",
       {u1023 + u"\uFFFD"
                u"A"}},
      {"truncated sequence split",
       k1022 + "\xE2\x82"
               "A",
       {u1022 + u"\uFFFD"
                u"A"}},
      {"continuation bytes alone after split", k1023 + "\x80\x80", {u1023 + u"\uFFFD\uFFFD"}},
      {"stream ends inside a sequence", "a\xE2\x82", {u"a\uFFFD"}},
      {"surrogate encoded in UTF-8", "\xED\xA0\x80!", {u"\uFFFD\uFFFD\uFFFD!"}},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "data_x\n",
       {u"data_x"}},
      {"UTF-8 mark, character split",
       "\xEF\xBB\xBF" + std::string(1020, 'x') + "\xC3\xA9",
       {std::u16string(1020, u'x') + u"\u00E9"}},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {}},
      {"UTF-16 LE", "\xFF\xFE" + Utf16Bytes(u"a\r\nb\u00E9", true), {u"a", u"b\u00E9"}},
      {"UTF-16 BE, CR LF split",
       "\xFE\xFF" + Utf16Bytes(std::u16string(510, u'x') + u"\r\nz", false),
       {std::u16string(510, u'x'), u"z"}},
      {"UTF-16 BE, surrogate pair split",
       "\xFE\xFF" + Utf16Bytes(std::u16string(510, u'x') + u"\U0001F600", false),
       {std::u16string(510, u'x') + u"\U0001F600"}},
      {"UTF-16 LE, lone surrogate then text",
       "\xFF\xFE" + Utf16Bytes(u"a", true) +
           "\x00\xD8"
           "b\x00"s,
       {u"a\uFFFD"
        u"b"}},
      {"UTF-16 LE, odd byte at the end",
       "\xFF\xFE"
       "a\x00"
       "b"s,
       {u"a\uFFFD"}},
      {"UTF-16 LE mark only", "\xFF\xFE", {}},
      {"UTF-32 LE, CR LF split",
       "\xFF\xFE\x00\x00"s + Utf32Bytes(std::u32string(254, U'x') + U"\r\n\U0001F600", true),
       {std::u16string(254, u'x'), u"\U0001F600"}},
      {"UTF-32 BE", "\x00\x00\xFE\xFF"s + Utf32Bytes(U"a\nb", false), {u"a", u"b"}},
      {"UTF-32 LE mark only", "\xFF\xFE\x00\x00"s, {}},
      {"zero bytes are text", "a\x00z"s, {u"a\u0000z"s}},
  };
  ScratchDir dir;
  // Each case is checked both against its listed lines and against whole-file decoding, so the
  // reader and TextLines cannot drift apart without a failure.
  for (const ReaderCase& c : kCases) {
    std::string path = dir.File("input.cif");
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(ReadLines(path), c.lines) << c.name;
    EXPECT_EQ(ReadLines(path), WholeFileLines(c.bytes)) << c.name;
  }
}

// Random mixtures of line ends, multi-byte characters and malformed bytes at
// every possible offset from the buffer boundaries must read exactly as the
// whole file decoded at once.
TEST(LineReaderTest, MatchesWholeFileDecodingForRandomStreams) {
  static const std::string kPieces[] = {"a",
                                        "xy",
                                        "\r",
                                        "\n",
                                        "\r\n",
                                        "\xC3\xA9",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xFF",
                                        "\x80",
                                        "\xE2\x82",
                                        "\xF0\x9F",
                                        "\xC0\xAF",
                                        "\xED\xA0\x80",
                                        "\xF4\x90\x80\x80",
                                        "\x00"s,
                                        "\xD8",
                                        "\xDC",
                                        "\xFE\xFF"};
  // The round number modulo six picks the mark, so each mark, and no mark at all, leads every
  // sixth stream, and the same pieces are read under every encoding.
  static const std::string kMarks[] = {"",         "\xEF\xBB\xBF",      "\xFF\xFE",
                                       "\xFE\xFF", "\xFF\xFE\x00\x00"s, "\x00\x00\xFE\xFF"s};
  // The seed is fixed, so the round number in a failure message is enough to rerun the exact
  // stream.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  // Lengths up to 4000 bytes make streams that cross the 1024-byte boundary several times.
  std::uniform_int_distribution<size_t> length(0, 4000);
  ScratchDir dir;
  std::string path = dir.File("random.cif");
  for (int round = 0; round < 300; ++round) {
    std::string bytes = kMarks[static_cast<size_t>(round) % std::size(kMarks)];
    size_t target = length(random);
    while (bytes.size() < target) bytes += kPieces[piece(random)];
    WriteFileBytes(path, bytes);
    ASSERT_EQ(ReadLines(path), WholeFileLines(bytes)) << "round " << round;
  }
}

// The lines ReadLine hands out, without the empty ones.
std::vector<std::u16string> NonEmpty(std::vector<std::u16string> lines) {
  std::erase_if(lines, [](const std::u16string& line) { return line.empty(); });
  return lines;
}

// Like ReadLines, but through ReadNonEmptyLine, which drops empty lines itself.
std::vector<std::u16string> ReadNonEmptyLines(const std::string& path) {
  InputFile stream(path);
  LineReader reader(stream);
  std::vector<std::u16string> lines;
  std::u16string_view line;
  while (reader.ReadNonEmptyLine(&line)) lines.emplace_back(line);
  return lines;
}

// A third route to the same lines, through the callback form. It must agree with ReadNonEmptyLine.
std::vector<std::u16string> VisitNonEmptyLines(const std::string& path) {
  InputFile stream(path);
  LineReader reader(stream);
  std::vector<std::u16string> lines;
  reader.ForEachNonEmptyLine([&lines](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

// Runs of line ends of every kind, also across buffer boundaries, must drop
// exactly the empty lines: a CR that ends a line and the LF after it in the
// next buffer stay one line end.
TEST(LineReaderTest, NonEmptyLinesAreTheLinesWithoutTheEmptyOnes) {
  // The 700-byte piece makes long lines that straddle buffer ends, and runs of CR, LF and CR LF
  // make empty lines of every shape to drop.
  static const std::string kPieces[] = {"a", "xyz", "\r", "\n", "\r\n", "\r\r", "\n\n",
                                        "\xC3\xA9", "\xE2\x82", std::string(700, 'w')};
  static const std::string kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE"};
  std::mt19937 random(41);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<size_t> length(0, 5000);
  ScratchDir dir;
  std::string path = dir.File("random.cif");
  for (int round = 0; round < 200; ++round) {
    std::string bytes = kMarks[static_cast<size_t>(round) % std::size(kMarks)];
    size_t target = length(random);
    while (bytes.size() < target) bytes += kPieces[piece(random)];
    WriteFileBytes(path, bytes);
    // The expected lines come from whole-file decoding with the empty ones erased, so all three
    // routes must give the same result.
    const std::vector<std::u16string> expected = NonEmpty(WholeFileLines(bytes));
    ASSERT_EQ(ReadNonEmptyLines(path), expected) << "round " << round;
    ASSERT_EQ(VisitNonEmptyLines(path), expected) << "round " << round;
  }
  // A line end split by the buffer, and line ends alone.
  static const ReaderCase kCases[] = {
      {"CR LF split by the buffer", k1023 + "\r\ny", {u1023, u"y"}},
      {"CR at a buffer end, empty lines next", k1023 + "\r\r\n\ny\r", {u1023, u"y"}},
      {"line ends only", "\r\n\r\r\n\n", {}},
      {"empty stream", "", {}},
  };
  // In k1023 + "\r\r\n\ny\r", the CR at byte 1024 ends the long line. Then CR LF and a lone LF
  // give two empty lines that are dropped, and "y" ends at the final CR. The result is two lines.
  for (const ReaderCase& c : kCases) {
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(ReadNonEmptyLines(path), c.lines) << c.name;
    EXPECT_EQ(VisitNonEmptyLines(path), c.lines) << c.name;
  }
}

// The stream's own buffer must hand out the file's bytes in order whatever
// the sizes asked for, small ones from the buffer and large ones past it.
TEST(InputFileTest, ReadsOfMixedSizesGiveTheBytesInOrder) {
  std::string bytes;
  // Numbers separated by commas make a dropped, repeated or reordered piece show in the
  // comparison. The stream runs a little over three of InputFile's buffers.
  for (int i = 0; bytes.size() < 3 * InputFile::kBufferSize + 123; ++i) {
    bytes += std::to_string(i) + ",";
  }
  // The request sizes cycle between tiny, mid-size and large, so reads start at many different
  // offsets in the stream's buffer.
  static const size_t kSizes[] = {1, 1000, 4096, 5000, 7, 3000, 10000, 4095, 1, 65536};
  ScratchDir dir;
  std::string path = dir.File("bytes");
  WriteFileBytes(path, bytes);
  InputFile file(path);
  std::string read;
  std::string buffer(65536, '\0');
  for (size_t i = 0;; ++i) {
    size_t n = file.Read(buffer.data(), kSizes[i % std::size(kSizes)]);
    if (n == 0) break;
    read.append(buffer.data(), n);
  }
  EXPECT_EQ(read, bytes);
  // Once the end is reached, Read keeps returning 0.
  EXPECT_EQ(file.Read(buffer.data(), 10), 0u);
}

// Cut into pieces of every size from one byte on, the stream must decode to
// what the whole of it decodes to.
TEST(StreamTextDecoderTest, PiecesDecodeAsTheWhole) {
  static const std::string kStreams[] = {
      "",
      "a",
      "\xEF\xBB",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBFz\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE2\x82!",
      "\xFF\xFE",
      "\xFF\xFE\x00",
      "\xFF\xFE\x00\x00"s,
      "\xFF\xFE\x00\x00\x00\xF6\x01\x00\x41"s,
      "\xFF\xFE"
      "a\x00\x3D\xD8\x00\xDE\x00\xD8"
      "b\x00\x00\xDC"
      "c"s,
      "\xFE\xFF\x00"
      "a\xD8\x3D\xDE\x00\xDC\x00\xD8\x00"s,
      "\x00\x00\xFE\xFF\x00\x01\xF6\x00\x00\x11\x00\x00\x00\x00\xD8\x00"s,
      "x\xF0\x9F\x98"
      "y\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80\xE0\x80",
  };
  for (const std::string& bytes : kStreams) {
    std::u16string whole = DecodeText(bytes, Encoding::kUtf8);
    // The piece sizes run from 1 to one past the length, so the last size feeds the whole stream
    // as one piece. For the empty stream, Decode is never called and Finish alone must produce the
    // empty text.
    for (size_t piece = 1; piece <= bytes.size() + 1; ++piece) {
      StreamTextDecoder decoder;
      std::u16string text;
      // substr shortens the final piece when the length is not a multiple of the piece size.
      for (size_t i = 0; i < bytes.size(); i += piece) decoder.Decode(bytes.substr(i, piece), text);
      decoder.Finish(text);
      EXPECT_EQ(text, whole) << "piece size " << piece << ", stream of " << bytes.size()
                             << " bytes";
    }
  }
}

// The stream stays open while the reader lives and is closed when the reader leaves scope.
TEST(LineReaderTest, ClosingTheReaderClosesTheStream) {
  ScratchDir dir;
  std::string path = dir.File("a.cif");
  WriteFileBytes(path, "one\ntwo\n");
  InputFile stream(path);
  {
    LineReader reader(stream);
    std::u16string_view line;
    ASSERT_TRUE(reader.ReadLine(&line));
    EXPECT_EQ(line, u"one");
    EXPECT_TRUE(stream.IsOpen());
  }
  EXPECT_FALSE(stream.IsOpen());
}

// A reader on a closed stream fails at construction rather than on its first read.
TEST(LineReaderTest, ClosedStreamCannotBeRead) {
  ScratchDir dir;
  std::string path = dir.File("a.cif");
  WriteFileBytes(path, "one\n");
  InputFile stream(path);
  stream.Close();
  EXPECT_THROW(LineReader reader(stream), std::runtime_error);
}

TEST(LineReaderTest, ReadErrorReachesTheCaller) {
  // Opening works but every read fails, even for a privileged user.
  const std::string path = "/proc/self/mem";
  // Skipped where /proc is not available.
  if (!FileExists(path)) GTEST_SKIP() << "no " << path;
  InputFile stream(path);
  LineReader reader(stream);
  std::u16string_view line;
  // The read error must come out of ReadLine rather than being taken as the end of the stream.
  EXPECT_THROW(reader.ReadLine(&line), std::runtime_error);
}

}  // namespace
}  // namespace tolvarine

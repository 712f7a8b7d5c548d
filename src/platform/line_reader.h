#ifndef TOLVARINE_PLATFORM_LINE_READER_H_
#define TOLVARINE_PLATFORM_LINE_READER_H_

// A buffered reader that hands out the lines of a byte stream one at a time,
// holding only the current line and one buffer of bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/text.h"

namespace tolvarine {

size_t FindLineEndInBlocks(std::u16string_view text, size_t from);

// The position of the first CR or LF in `text` at or after `from`, or
// text.size() when there is none. Every line cutter of the system finds its
// line ends with this.
inline size_t FindLineEnd(std::u16string_view text, size_t from) {
  // Empty and very short lines are settled here without a call.
  for (size_t end = from + 4 < text.size() ? from + 4 : text.size(); from < end; ++from) {
    if (text[from] == u'\n' || text[from] == u'\r') return from;
  }
  return FindLineEndInBlocks(text, from);
}

// Decodes a byte stream piece by piece into exactly what DecodeText(bytes,
// Encoding::kUtf8) gives for the whole stream, wherever the pieces are cut: a
// byte-order mark at the start selects UTF-8, UTF-16 or UTF-32 and is dropped,
// malformed input becomes U+FFFD, one per maximal invalid subsequence.
class StreamTextDecoder {
 public:
  // Appends the text of `bytes` to `out`, holding back the bytes of a
  // character (or of a possible mark) that the next piece may complete.
  void Decode(std::string_view bytes, std::u16string& out);
  // Appends what was held back; call once at the end of the stream.
  void Finish(std::u16string& out);

 private:
  void DetectMark();
  void DecodeKnown(std::string_view bytes, bool at_end, std::u16string& out);

  bool encoding_known_ = false;
  ByteOrderMark encoding_ = ByteOrderMark::kNone;
  std::string held_back_;
  std::string joined_;
};

// Reads `stream` through a 1024-byte buffer, decodes it with
// StreamTextDecoder and hands out one line at a time. A line ends at CR, LF or
// CR LF (one line end, also when the buffer boundary falls between them).
//
// The reader owns the stream once constructed: closing or destroying the
// reader closes it.
class LineReader {
 public:
  static constexpr size_t kBufferSize = 1024;

  // Throws std::runtime_error, leaving the stream as it is, when the stream
  // cannot be read.
  explicit LineReader(InputFile& stream);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Hands out the next line without its line end; the view stays valid until
  // the next call. False at the end of the stream. Throws what the stream
  // throws on a read error.
  bool ReadLine(std::u16string_view* line) {
    return TakeBufferedLine(line, /*skip_empty=*/false) || ReadMore(line, /*skip_empty=*/false);
  }

  // As ReadLine, but passes over empty lines (line ends in a row) without
  // handing them out, for callers to whom an empty line means nothing.
  bool ReadNonEmptyLine(std::u16string_view* line) {
    return TakeBufferedLine(line, /*skip_empty=*/true) || ReadMore(line, /*skip_empty=*/true);
  }

  // Calls `visit` with each line that ReadNonEmptyLine would hand out, one
  // after the other, to the end of the stream; the view is valid during the
  // call only. Throws what the stream throws on a read error; after a
  // failure, of the stream or of `visit`, the reader is only fit to close.
  template <typename Visit>
  void ForEachNonEmptyLine(Visit&& visit) {
    std::u16string_view line;
    for (;;) {
      // The reader's own fields stay in memory across calls, so the lines
      // already decoded are cut with a copy of the position in locals.
      Cursor cursor = cursor_;
      while (TakeLine(pending_, cursor, /*skip_empty=*/true, &line)) visit(line);
      cursor_ = cursor;
      if (!ReadMore(&line, /*skip_empty=*/true)) return;
      visit(line);
    }
  }

  void Close() noexcept;

 private:
  struct Cursor {
    size_t position = 0;           // start of the next line in pending_
    size_t scanned = 0;            // pending_ up to here holds no line end after position
    bool skip_line_feed = false;   // the last line ended at CR: a following LF belongs to it
  };

  // Hands out the next line of `text` when its line end is already there.
  // Kept inline because files may hold millions of short lines.
  static bool TakeLine(std::u16string_view text, Cursor& cursor, bool skip_empty,
                       std::u16string_view* line) {
    const size_t size = text.size();
    const char16_t* data = text.data();
    size_t position = cursor.position;
    if (skip_empty) {
      // Each line end here closes an empty line or is the LF of a CR LF.
      while (position < size && (data[position] == u'\n' || data[position] == u'\r')) {
        ++position;
      }
    }
    if (cursor.skip_line_feed && position < size) {
      if (data[position] == u'\n') ++position;
      cursor.skip_line_feed = false;
    }
    cursor.position = position;
    if (position == size) return false;
    size_t end = FindLineEnd(text, cursor.scanned > position ? cursor.scanned : position);
    if (end == size) {
      cursor.scanned = size;
      return false;
    }
    *line = std::u16string_view(data + position, end - position);
    cursor.skip_line_feed = data[end] == u'\r';
    cursor.position = end + 1;
    cursor.scanned = end + 1;
    return true;
  }

  bool TakeBufferedLine(std::u16string_view* line, bool skip_empty) {
    return TakeLine(pending_, cursor_, skip_empty, line);
  }

  // Reads and decodes until a line is complete or the stream ends.
  bool ReadMore(std::u16string_view* line, bool skip_empty);
  // Reads one buffer and decodes it; at the end of the stream sets
  // end_of_stream_.
  void Fill();

  InputFile& stream_;
  char buffer_[kBufferSize];
  StreamTextDecoder decoder_;
  std::u16string pending_;  // decoded text from the start of the current line
  Cursor cursor_;
  bool end_of_stream_ = false;
};

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_LINE_READER_H_

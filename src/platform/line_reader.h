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
  bool ReadLine(std::u16string_view* line);

  void Close() noexcept;

 private:
  // Reads one buffer and decodes it; at the end of the stream sets
  // end_of_stream_.
  void Fill();

  InputFile& stream_;
  char buffer_[kBufferSize];
  StreamTextDecoder decoder_;
  std::u16string pending_;  // decoded text from the start of the current line
  size_t position_ = 0;     // start of the next line in pending_
  size_t scanned_ = 0;      // pending_ up to here holds no line end after position_
  bool skip_line_feed_ = false;  // the last line ended at CR: a following LF belongs to it
  bool end_of_stream_ = false;
};

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_LINE_READER_H_

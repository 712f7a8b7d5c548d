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

// Reads `stream` through a 1024-byte buffer and decodes it as UTF-8 unless a
// byte-order mark at its start selects UTF-8, UTF-16 or UTF-32 (the mark is
// not part of the first line). Decoding gives exactly what DecodeText gives
// for the whole stream, wherever the buffer boundaries fall: malformed input
// becomes U+FFFD, one per maximal invalid subsequence. A line ends at CR, LF
// or CR LF (one line end, also when the buffer boundary falls between them).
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
  // Reads one buffer and decodes what can be decoded of it; at the end of the
  // stream decodes what was held back and sets end_of_stream_.
  void Fill();
  void Decode(std::string_view bytes);

  InputFile& stream_;
  char buffer_[kBufferSize];
  bool encoding_known_ = false;
  ByteOrderMark encoding_ = ByteOrderMark::kNone;
  std::string held_back_;  // bytes of a character that the next buffer completes
  std::string joined_;
  std::u16string pending_;  // decoded text from the start of the current line
  size_t position_ = 0;     // start of the next line in pending_
  size_t scanned_ = 0;      // pending_ up to here holds no line end after position_
  bool skip_line_feed_ = false;  // the last line ended at CR: a following LF belongs to it
  bool end_of_stream_ = false;
};

}  // namespace tolvarine

#endif  // TOLVARINE_PLATFORM_LINE_READER_H_

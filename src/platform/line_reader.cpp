#include "platform/line_reader.h"

#include <stdexcept>

namespace tolvarine {

namespace {

constexpr size_t kLongestMark = 4;

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many leading bytes of `bytes` can be decoded now so that decoding them
// and, later, the rest with what follows gives what decoding everything at once
// gives. Decoding may only be cut where a character (or a malformed
// subsequence) begins.
size_t DecodableLength(std::string_view bytes, ByteOrderMark encoding) {
  const size_t size = bytes.size();
  switch (encoding) {
    case ByteOrderMark::kNone:
    case ByteOrderMark::kUtf8: {
      // A byte that is not a continuation byte always begins a new character
      // or malformed subsequence. A sequence is at most four bytes long, so
      // only a lead byte among the last three may still wait for its rest.
      for (size_t i = size; i > 0 && size - i < 3; --i) {
        auto byte = static_cast<unsigned char>(bytes[i - 1]);
        if (!IsUtf8Continuation(byte)) return byte >= 0xC0 ? i - 1 : size;
      }
      return size;
    }
    case ByteOrderMark::kUtf16Le:
    case ByteOrderMark::kUtf16Be: {
      size_t cut = size & ~size_t{1};
      if (cut >= 2) {
        // A lead surrogate at the end waits for its trail surrogate.
        auto high = static_cast<unsigned char>(
            bytes[encoding == ByteOrderMark::kUtf16Le ? cut - 1 : cut - 2]);
        if (high >= 0xD8 && high <= 0xDB) cut -= 2;
      }
      return cut;
    }
    case ByteOrderMark::kUtf32Le:
    case ByteOrderMark::kUtf32Be:
      return size & ~size_t{3};
  }
  return size;
}

}  // namespace

LineReader::LineReader(InputFile& stream) : stream_(stream) {
  if (!stream.IsOpen()) throw std::runtime_error("Cannot read from a closed stream");
}

LineReader::~LineReader() { Close(); }

void LineReader::Close() noexcept { stream_.Close(); }

void LineReader::Decode(std::string_view bytes) {
  if (!held_back_.empty()) {
    joined_.assign(held_back_);
    joined_.append(bytes);
    bytes = joined_;
  }
  size_t length = end_of_stream_ ? bytes.size() : DecodableLength(bytes, encoding_);
  if (length > 0) pending_ += DecodeAs(bytes.substr(0, length), encoding_);
  // `bytes` may view joined_ or held_back_'s old content; copy before assigning.
  std::string rest(bytes.substr(length));
  held_back_.swap(rest);
}

void LineReader::Fill() {
  if (!encoding_known_) {
    // The mark is recognised from the first bytes only: gather enough of them
    // for the longest mark even if the stream hands them out piecemeal.
    while (held_back_.size() < kLongestMark) {
      size_t n = stream_.Read(buffer_, kBufferSize - held_back_.size());
      if (n == 0) {
        end_of_stream_ = true;
        break;
      }
      held_back_.append(buffer_, n);
    }
    size_t mark_length = 0;
    encoding_ = DetectByteOrderMark(held_back_, &mark_length);
    encoding_known_ = true;
    std::string first(held_back_.substr(mark_length));
    held_back_.clear();
    Decode(first);
    return;
  }
  size_t n = stream_.Read(buffer_, kBufferSize);
  if (n == 0) end_of_stream_ = true;
  Decode(std::string_view(buffer_, n));
}

bool LineReader::ReadLine(std::u16string_view* line) {
  for (;;) {
    if (skip_line_feed_ && position_ < pending_.size()) {
      if (pending_[position_] == u'\n') ++position_;
      skip_line_feed_ = false;
    }
    if (!skip_line_feed_ || end_of_stream_) {
      skip_line_feed_ = false;
      const size_t size = pending_.size();
      const char16_t* data = pending_.data();
      size_t end = scanned_ > position_ ? scanned_ : position_;
      while (end < size && data[end] != u'\n' && data[end] != u'\r') ++end;
      if (end < size) {
        *line = std::u16string_view(data + position_, end - position_);
        skip_line_feed_ = data[end] == u'\r';
        position_ = end + 1;
        scanned_ = position_;
        return true;
      }
      scanned_ = size;
      if (end_of_stream_) {
        if (position_ == size) return false;
        *line = std::u16string_view(data + position_, size - position_);
        position_ = size;
        return true;
      }
    }
    // Keep only the unfinished line, so memory is bounded by the longest line.
    if (position_ > 0) {
      pending_.erase(0, position_);
      scanned_ -= position_;
      position_ = 0;
    }
    Fill();
  }
}

}  // namespace tolvarine

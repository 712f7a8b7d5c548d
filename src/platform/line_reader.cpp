#include "platform/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Decodes UTF-8 as Utf8ToUtf16 does, but copies runs of ASCII straight
// across, many bytes at a time: most of a CIF file is ASCII, and an ASCII
// byte never belongs to a multi-byte sequence or a malformed subsequence, so
// cutting before one changes nothing in the result.
void AppendUtf8(std::string_view bytes, std::u16string& out) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  const size_t old_size = out.size();
  out.resize(old_size + size);  // never more code units than bytes
  char16_t* target = out.data() + old_size;
  size_t i = 0;
  while (i < size) {
#if defined(__SSE2__)
    // Sixteen bytes at a time, widened by interleaving them with zero bytes.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16, target += 16) {
      __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      if (_mm_movemask_epi8(bytes16) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi8(bytes16, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8), _mm_unpackhi_epi8(bytes16, zero));
    }
#endif
    for (uint64_t word; i + 8 <= size; i += 8, target += 8) {
      std::memcpy(&word, data + i, 8);
      if ((word & kHighBits) != 0) break;
      for (size_t k = 0; k < 8; ++k) target[k] = data[i + k];
    }
    for (; i < size && data[i] < 0x80; ++i) *target++ = data[i];
    size_t start = i;
    while (i < size && data[i] >= 0x80) ++i;
    if (i > start) {
      std::u16string decoded = Utf8ToUtf16(bytes.substr(start, i - start));
      target = std::copy(decoded.begin(), decoded.end(), target);
    }
  }
  out.resize(static_cast<size_t>(target - out.data()));
}

}  // namespace

size_t FindLineEndInBlocks(std::u16string_view text, size_t from) {
  const char16_t* data = text.data();
  const size_t size = text.size();
  size_t i = from;
#if defined(__SSE2__)
  // Eight code units per step: lines may be 100000 units long, and every
  // check cuts the whole text into lines at least once.
  const __m128i line_feed = _mm_set1_epi16(u'\n');
  const __m128i carriage_return = _mm_set1_epi16(u'\r');
  for (; i + 8 <= size; i += 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(units, line_feed),
                                _mm_cmpeq_epi16(units, carriage_return));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
  }
#endif
  while (i < size && data[i] != u'\n' && data[i] != u'\r') ++i;
  return i;
}

void StreamTextDecoder::Decode(std::string_view bytes, std::u16string& out) {
  if (!encoding_known_) {
    // The mark is recognised from the first bytes only: gather enough of them
    // for the longest mark, however the stream is cut.
    held_back_.append(bytes);
    if (held_back_.size() < kLongestMark) return;
    DetectMark();
    bytes = {};
  }
  DecodeKnown(bytes, /*at_end=*/false, out);
}

void StreamTextDecoder::Finish(std::u16string& out) {
  if (!encoding_known_) DetectMark();
  DecodeKnown({}, /*at_end=*/true, out);
}

void StreamTextDecoder::DetectMark() {
  size_t mark_length = 0;
  encoding_ = DetectByteOrderMark(held_back_, &mark_length);
  encoding_known_ = true;
  held_back_.erase(0, mark_length);
}

void StreamTextDecoder::DecodeKnown(std::string_view bytes, bool at_end, std::u16string& out) {
  if (!held_back_.empty()) {
    joined_.assign(held_back_);
    joined_.append(bytes);
    bytes = joined_;
  }
  size_t length = at_end ? bytes.size() : DecodableLength(bytes, encoding_);
  if (encoding_ == ByteOrderMark::kNone || encoding_ == ByteOrderMark::kUtf8) {
    AppendUtf8(bytes.substr(0, length), out);
  } else if (length > 0) {
    out += DecodeAs(bytes.substr(0, length), encoding_);
  }
  // `bytes` may view joined_; copy the rest out before replacing held_back_.
  std::string rest(bytes.substr(length));
  held_back_.swap(rest);
}

LineReader::LineReader(InputFile& stream) : stream_(stream) {
  if (!stream.IsOpen()) throw std::runtime_error("Cannot read from a closed stream");
}

LineReader::~LineReader() { Close(); }

void LineReader::Close() noexcept { stream_.Close(); }

void LineReader::Fill() {
  size_t n = stream_.Read(buffer_, kBufferSize);
  if (n == 0) {
    end_of_stream_ = true;
    decoder_.Finish(pending_);
  } else {
    decoder_.Decode(std::string_view(buffer_, n), pending_);
  }
}

bool LineReader::ReadMore(std::u16string_view* line, bool skip_empty) {
  for (;;) {
    if (end_of_stream_) {
      // What follows the last line end is a line when it is not empty.
      cursor_.skip_line_feed = false;
      const size_t size = pending_.size();
      if (cursor_.position == size) return false;
      *line = std::u16string_view(pending_.data() + cursor_.position, size - cursor_.position);
      cursor_.position = size;
      return true;
    }
    // Keep only the unfinished line, so memory is bounded by the longest line.
    if (const size_t done = cursor_.position; done > 0) {
      pending_.erase(0, done);
      cursor_.scanned = cursor_.scanned > done ? cursor_.scanned - done : 0;
      cursor_.position = 0;
    }
    Fill();
    if (TakeBufferedLine(line, skip_empty)) return true;
  }
}

}  // namespace tolvarine

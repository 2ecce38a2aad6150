// Finding bytes many at a time: masks of the bytes equal to one among 64,
// a finder that walks such masks, and the high-bit tests of eight bytes in
// a word.
#ifndef JOVLIB_BYTES_H
#define JOVLIB_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jovbytes {

// Bit i set when at[i] is c, for i below 64: the whole 64 bytes are read.
inline uint64_t ByteMask64(const char *at, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16 * i));
    const unsigned bits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    mask |= (uint64_t)bits << (16 * i);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= (uint64_t)(at[i] == c) << i;
  return mask;
#endif
}

// The bits of the first n bytes of a chunk of 64 (all of them from 64 on).
inline uint64_t BitsBelow(long n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// A way of finding the bytes equal to c among 64: ByteMask64, or a wider one
// (the callsign search's walk picks the widest the processor has).
using Mask64 = uint64_t (*)(const char *at, char c);

// Bit i set when at[i] is c, for i below 64 and below end - at; reads nothing
// at or past end.
template <Mask64 Full>
inline uint64_t ByteMask(const char *at, const char *end, char c) {
  const long held = end - at;
  if (held < 64) {
    // The last bytes: a copy, so that no byte past them is read (in the window
    // those past the last fill may never have been written). Its padding
    // must not be c.
    char tail[64];
    std::memset(tail, c == '\0' ? 1 : 0, sizeof tail);
    if (held > 0) std::memcpy(tail, at, (size_t)held);
    return Full(tail, c);
  }
  return Full(at, c);
}

// The bytes equal to c in [begin, end), met in order 64 bytes at a time, on
// a grid of 64-byte chunks from begin: one pass over the bytes, with no call
// per match. Every chunk of the grid that starts before end is read whole, so
// the caller's buffer must hold them; the bytes past end are not counted.
class ByteFinder {
 public:
  ByteFinder(const char *begin, const char *end, char c) : end_(end), c_(c) { Load(begin); }

  // The first byte equal to c at or after p, or nullptr when none lies before
  // end. p never stands before the begin, nor before the p of an earlier call;
  // bytes before p may change between calls, those from p on may not.
  char *From(const char *p) {
    if (p >= end_) return nullptr;
    if (p - chunk_ >= 64) Load(chunk_ + (p - chunk_) / 64 * 64);
    uint64_t found = mask_ & (~0ull << (p - chunk_));
    while (found == 0) {
      if (end_ - chunk_ <= 64) return nullptr;
      Load(chunk_ + 64);
      found = mask_;
    }
    return const_cast<char *>(chunk_ + __builtin_ctzll(found));
  }

 private:
  void Load(const char *at) {
    chunk_ = at;
    mask_ = ByteMask64(at, c_) & BitsBelow(end_ - at);
  }

  const char *chunk_;  // the 64 bytes whose matches mask_ holds start here
  const char *end_;
  char c_;
  uint64_t mask_;
};

// The high bit of each byte of word that equals c, and no other bit: the sum
// of a byte's low seven bits and 0x7f cannot carry into the next byte.
inline uint64_t BytesEqualTo(uint64_t word, unsigned char c) {
  const uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  const uint64_t x = word ^ (0x0101010101010101ull * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The number of bytes of `bytes` whose high bit is set, where no other bit
// is: the multiplication sums the bytes' bits into the top byte. (A
// processor without a population count instruction would otherwise have it
// counted by a library call, word after word.)
inline int HighBitCount(uint64_t bytes) {
  return (int)(((bytes >> 7) * 0x0101010101010101ull) >> 56);
}

}  // namespace jovbytes

#endif  // JOVLIB_BYTES_H

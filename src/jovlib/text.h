// Bounded, case-folding text comparisons and line helpers shared by the
// searches. Every comparison stops at the first difference, after n
// characters, or where either text ends (a NUL byte, or an explicit end
// pointer); the end of a text sorts before every character.
#ifndef JOVLIB_TEXT_H
#define JOVLIB_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jovlib.h"

namespace jovtext {

inline int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares a with b over at most n characters; b also ends at bEnd. The
// result is the difference of the first two folded characters that differ
// (an ended text giving 0), or 0.
inline int CompareFolded(const char *a, const char *b, long n, const char *bEnd = nullptr) {
  if (n <= 0) return 0;
  long limit = n;
  if (bEnd && bEnd - b < limit) limit = bEnd - b < 0 ? 0 : bEnd - b;
  for (long i = 0; i < limit; ++i) {
    const unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    // Equal bytes need no folding; most characters compared are.
    if (ca == cb) {
      if (ca == 0) return 0;
      continue;
    }
    if (int d = Fold(ca) - Fold(cb)) return d;
  }
  // b ended at bEnd, before a did.
  return limit < n ? Fold((unsigned char)a[limit]) : 0;
}

// The newline that ends the line at p, or nullptr when none lies before end.
inline char *LineEnd(char *p, const char *end) {
  if (p >= end) return nullptr;
  return static_cast<char *>(std::memchr(p, '\n', end - p));
}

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

// Start of field `field` (counted from 0) of the line [line, eol): the byte
// after its field-th comma, or nullptr when the line has fewer commas. The
// searches judge every line of a block or more, and their fields lie deep in
// the line: commas are counted eight bytes at a time.
inline const char *FieldStart(const char *line, const char *eol, int field) {
  if (field == 0) return line;
  const char *p = line;
  int left = field;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; eol - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    uint64_t commas = BytesEqualTo(word, ',');
    const int count = HighBitCount(commas);
    if (count < left) {
      left -= count;
      continue;
    }
    while (--left > 0) commas &= commas - 1;
    return p + (__builtin_ctzll(commas) >> 3) + 1;
  }
#endif
  for (; p < eol; ++p) {
    if (*p == ',' && --left == 0) return p + 1;
  }
  return nullptr;
}

// FieldStart where every byte from line up to `readable` (at or past eol) may
// be read, as in the window: the commas are then found 64 bytes at a time,
// and the bytes past eol are read and not counted. The last bytes before
// `readable` are left to FieldStart.
inline const char *FieldStartReading(const char *line, const char *eol, int field,
                                     const char *readable) {
  if (field == 0) return line;
  int left = field;
  const char *chunk = line;
  for (; chunk < eol && readable - chunk >= 64; chunk += 64) {
    uint64_t commas = ByteMask64(chunk, ',') & BitsBelow(eol - chunk);
    for (; commas != 0; commas &= commas - 1)
      if (--left == 0) return chunk + __builtin_ctzll(commas) + 1;
  }
  return chunk < eol ? FieldStart(chunk, eol, left) : nullptr;
}

// Copies the line [line, line + len) into the record buffer, cut to fit.
inline void CopyLine(char *record, const char *line, size_t len) {
  if (len > JOV_RECORD_SIZE - 1) len = JOV_RECORD_SIZE - 1;
  std::memcpy(record, line, len);
  record[len] = '\0';
}

}  // namespace jovtext

#endif  // JOVLIB_TEXT_H

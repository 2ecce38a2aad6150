// Bounded, case-folding text comparisons and the line and field helpers
// shared by the searches. Every comparison stops at the first difference, after n
// characters, or where either text ends (a NUL byte, or an explicit end
// pointer); the end of a text sorts before every character.
#ifndef JOVLIB_TEXT_H
#define JOVLIB_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes.h"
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
    uint64_t commas = jovbytes::BytesEqualTo(word, ',');
    const int count = jovbytes::HighBitCount(commas);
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
    uint64_t commas = jovbytes::ByteMask64(chunk, ',') & jovbytes::BitsBelow(eol - chunk);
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

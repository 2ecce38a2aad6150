// Bounded, case-folding text comparisons and line helpers shared by the
// searches. Every comparison stops at the first difference, after n
// characters, or where either text ends (a NUL byte, or an explicit end
// pointer); the end of a text sorts before every character.
#ifndef JOVLIB_TEXT_H
#define JOVLIB_TEXT_H

#include <cstddef>
#include <cstring>

#include "jovlib.h"

namespace jovtext {

inline int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares a with b over at most n characters; b also ends at bEnd.
inline int CompareFolded(const char *a, const char *b, long n, const char *bEnd = nullptr) {
  for (long i = 0; i < n; ++i) {
    int ca = (unsigned char)a[i];
    int cb = (bEnd && b + i >= bEnd) ? 0 : (unsigned char)b[i];
    int d = Fold(ca) - Fold(cb);
    if (d != 0) return d;
    if (ca == 0) return 0;
  }
  return 0;
}

// The newline that ends the line at p, or nullptr when none lies before end.
inline char *LineEnd(char *p, const char *end) {
  if (p >= end) return nullptr;
  return static_cast<char *>(std::memchr(p, '\n', end - p));
}

// Start of field `field` (counted from 0) of the line [line, eol): the byte
// after its field-th comma, or nullptr when the line has fewer commas.
inline const char *FieldStart(const char *line, const char *eol, int field) {
  const char *p = line;
  for (int i = 0; i < field; ++i) {
    p = static_cast<const char *>(std::memchr(p, ',', eol - p));
    if (!p) return nullptr;
    ++p;
  }
  return p;
}

// Copies the line [line, line + len) into the record buffer, cut to fit.
inline void CopyLine(char *record, const char *line, size_t len) {
  if (len > JOV_RECORD_SIZE - 1) len = JOV_RECORD_SIZE - 1;
  std::memcpy(record, line, len);
  record[len] = '\0';
}

}  // namespace jovtext

#endif  // JOVLIB_TEXT_H

// UTF-8 text as the callbook files hold it (see utf8.h).
#include "utf8.h"

#include <cstring>

namespace jovtext {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length a first byte begins, and the range its second byte must fall
// in: narrower than any continuation byte where the first byte alone would
// allow an overlong form, a surrogate or a code point above U+10FFFF.
struct Lead {
  int length;
  unsigned char low, high;
};

Lead LeadOf(unsigned char first) {
  if (first >= 0xC2 && first <= 0xDF) return {2, 0x80, 0xBF};
  if (first == 0xE0) return {3, 0xA0, 0xBF};
  if (first == 0xED) return {3, 0x80, 0x9F};
  if (first >= 0xE1 && first <= 0xEF) return {3, 0x80, 0xBF};
  if (first == 0xF0) return {4, 0x90, 0xBF};
  if (first >= 0xF1 && first <= 0xF3) return {4, 0x80, 0xBF};
  if (first == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Windows-1252's bytes 0x80 to 0x9F; 0 where the code page assigns none.
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

int Utf8CharacterLength(const unsigned char *at, const unsigned char *end) {
  if (at >= end) return 0;
  const unsigned char first = *at;
  if (first >= 0x01 && first < 0x80) return 1;
  const Lead lead = LeadOf(first);
  if (lead.length == 0 || end - at < lead.length) return 0;
  if (at[1] < lead.low || at[1] > lead.high) return 0;
  for (int i = 2; i < lead.length; ++i)
    if (!IsContinuation(at[i])) return 0;
  return lead.length;
}

bool IsValidUtf8(const char *text, size_t length) {
  auto *at = reinterpret_cast<const unsigned char *>(text);
  auto *end = at + length;
  // Record text is mostly ASCII: eight bytes at a time while no high bit is
  // set and no byte is NUL.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  while (end - at >= 8) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (((word | ((word - kOnes) & ~word)) & kHighs) != 0) break;
    at += 8;
  }
  while (at < end) {
    if (*at >= 0x01 && *at < 0x80) {
      ++at;
      continue;
    }
    const int n = Utf8CharacterLength(at, end);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

uint32_t CodePointOf(const unsigned char *at, int length) {
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t point = at[0] & kLeadBits[length];
  for (int i = 1; i < length; ++i) point = point << 6 | (at[i] & 0x3F);
  return point;
}

void AppendUtf8(std::string &out, uint32_t point) {
  if (point < 0x80) {
    out += (char)point;
  } else if (point < 0x800) {
    out += (char)(0xC0 | point >> 6);
    out += (char)(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += (char)(0xE0 | point >> 12);
    out += (char)(0x80 | (point >> 6 & 0x3F));
    out += (char)(0x80 | (point & 0x3F));
  } else {
    out += (char)(0xF0 | point >> 18);
    out += (char)(0x80 | (point >> 12 & 0x3F));
    out += (char)(0x80 | (point >> 6 & 0x3F));
    out += (char)(0x80 | (point & 0x3F));
  }
}

uint32_t Windows1252CodePoint(unsigned char byte) {
  if (byte < 0x80 || byte > 0x9F) return byte;
  const uint32_t point = kWindows1252High[byte - 0x80];
  return point != 0 ? point : byte;
}

uint32_t LatinUpper(uint32_t point) {
  if (point >= 'a' && point <= 'z') return point - 0x20;
  if (point < 0xE0) return point;
  if (point <= 0xFE) return point == 0xF7 ? point : point - 0x20;
  if (point == 0xFF) return 0x178;
  if (point == 0x131) return 'I';  // dotless i
  if (point == 0x17F) return 'S';  // long s
  // Latin Extended-A pairs its letters capital first; two runs pair them the
  // other way round, and three letters have no capital.
  const bool oddRuns = (point >= 0x139 && point <= 0x148) || (point >= 0x179 && point <= 0x17E);
  if (oddRuns) return point % 2 == 0 ? point - 1 : point;
  if (point >= 0x100 && point <= 0x177 && point != 0x138 && point != 0x149 && point != 0x130)
    return point % 2 == 1 ? point - 1 : point;
  return point;
}

}  // namespace jovtext

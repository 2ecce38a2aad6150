// Callsign keys and their order, as numbers.
//
// A key is six characters with the call-area digit in position 3: prefix in
// positions 1-2, suffix in 4-6. Keys order by suffix, then digit, then prefix,
// so a callsign database and its index ascend in that order. A rank is one
// number that orders keys the way CallComp does; the callsign search compares
// ranks, and leaves the key buffers of Composite and CallComp as comparing
// through them would have.
#ifndef JOVLIB_CALLSIGN_KEY_H
#define JOVLIB_CALLSIGN_KEY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format.h"

namespace jovcallkey {

// A key's bytes are packed into one 64-bit number below.
static_assert(jovformat::kCallKeyLength == 6, "a callsign key is six bytes");

// The rank of a key: positions 4-6, then 3, then 1-2, each folded to lower
// case. `key` holds the six key bytes, the first in its lowest byte, and
// nothing above them.
inline uint64_t RankOfKey(uint64_t key) {
  // Each byte 'A' to 'Z' gains 0x20: the high bit of a byte of `upper` is set
  // when that byte lies in the range. The sums cannot carry between bytes.
  const uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low7 = key & ~kHigh;
  const uint64_t atLeastA = low7 + 0x3f3f3f3f3f3f3f3full;    // 0x80 - 'A'
  const uint64_t aboveZ = low7 + 0x2525252525252525ull;      // 0x80 - 'Z' - 1
  const uint64_t upper = atLeastA & ~aboveZ & ~key & kHigh;  // no byte of 0x80 or more
  const uint64_t folded = key | (upper >> 2);
  // Bytes 3, 4, 5 become the top three of the rank and bytes 0, 1 the bottom
  // two, each group reversed by a byte swap: 3 4 5 2 0 1, most significant first.
  const uint64_t suffix = __builtin_bswap32((uint32_t)(folded >> 24)) >> 8;
  const uint64_t prefix = __builtin_bswap16((uint16_t)folded);
  return suffix << 24 | (folded & 0xff0000) | prefix;
}

// The six bytes at p as a key for RankOfKey.
inline uint64_t SixBytes(const char *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Two loads straight into registers; assembling the bytes in memory first
  // would make the processor wait for the stores to land.
  uint32_t low;
  uint16_t high;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + 4, sizeof high);
  return (uint64_t)low | (uint64_t)high << 32;
#else
  uint64_t key = 0;
  for (int i = 5; i >= 0; --i) key = key << 8 | (unsigned char)p[i];
  return key;
#endif
}

// The high bit of each zero byte among the six of `key`. Bits above the
// lowest may be set falsely; the lowest is always that of the first zero byte.
inline uint64_t ZeroBytes(uint64_t key) {
  return (key - 0x010101010101ull) & ~key & 0x808080808080ull;
}

// The rank of the first six characters of `text` up to its NUL; an absent
// character ranks below all. Reads nothing past the NUL.
inline uint64_t CallRank(const char *text) {
  uint64_t key = 0;
  for (int i = 0; i < jovformat::kCallKeyLength && text[i] != '\0'; ++i)
    key |= (uint64_t)(unsigned char)text[i] << (8 * i);
  return RankOfKey(key);
}

// HeadRank of a head that holds a NUL: the text it ends is composed as
// Composite would.
uint64_t ShortHeadRank(uint64_t bytes);

// The rank of the key that Composite makes of a line's first six bytes, the
// first in the lowest byte of `bytes`; a NUL among them ends them, as it
// would end a text. Inline: the callsign search ranks every line it passes.
inline uint64_t HeadRank(uint64_t bytes) {
  if (ZeroBytes(bytes) != 0) return ShortHeadRank(bytes);
  // A one-letter prefix: a blank in position 2, the next four characters after it.
  const uint64_t oneLetter = (bytes & 0xff) | (uint64_t)' ' << 8 | (bytes & 0xffffffff00ull) << 8;
  // Both forms are made and one is kept without a branch: one-letter and
  // two-letter prefixes follow one another in no order a branch could learn.
  const unsigned char third = (unsigned char)(bytes >> 16);
  const uint64_t twoLetters = 0 - (uint64_t)((unsigned)(third - '0') <= 9);
  return RankOfKey((bytes & twoLetters) | (oneLetter & ~twoLetters));
}

// Whether the text looks like a callsign the search looks up: three or more
// characters with a digit in the second or third place.
bool Searchable(const char *callsign);

// The key of a callsign text, as Composite gives it, into out (seven bytes).
void KeyOf(char *out, const char *callsign);

// What the callsign search leaves in the key buffers, as its comparisons
// through them would have: the last line it compared (its first six bytes),
// or else the last index entry a pass from the first one would compare.
void LeaveLineCompared(const char *key, uint64_t head);
void LeaveEntryCompared(const char *key, const char *entry);

}  // namespace jovcallkey

#endif  // JOVLIB_CALLSIGN_KEY_H
